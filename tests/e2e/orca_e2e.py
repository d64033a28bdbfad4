#!/usr/bin/python3
"""What a blind pupil hears: the whole quiz by keys alone under the Orca screen reader.

Usage: orca_e2e.py PATH/TO/suvelar ARTIFACT_DIR

Starts Xvfb, a D-Bus session of its own, the openbox window manager with a tint2 panel, Orca
(with speech-dispatcher) in a home of its own, and the program, which turns its accessibility
on because a screen reader runs, as it would on a pupil's desktop. Every utterance Orca sends
to speech is written to ARTIFACT_DIR/speech.log. The pupil registers, opens the test, answers
all 18 questions with arrows and Space (finishing once half way and coming back), and tries
to save into a folder that does not exist; each step waits for what Orca must say: the
prompts, the messages whole, each question's text on arriving at it, the options' answers,
the result when the test ends, and the error. Leaves the program's, Orca's and the X
server's output (and failure.png when a step fails) in ARTIFACT_DIR.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # the helpers beside this script; no cache in the source tree
from session import run_in_session, stop  # noqa: E402

QUESTIONS = Path(__file__).resolve().parents[2] / "resources" / "questions.txt"

KEY = [None, 3, 1, 1, 2, 2, 4, 1, 3, 1, 3, 3, 2, 4, 4, 2, 4, 1, 3]
# The options this pupil chooses: every position, right and wrong ones.
CHOSEN = [None, 3, 2, 1, 2, 4, 4, 1, 4, 2, 3, 3, 1, 4, 2, 2, 4, 3, 3]
# Typed in the Latin layout: xdotool types a letter of another layout by remapping a key for
# it, and each remapping held Orca up for half a minute and more (keyboard_e2e types Cyrillic).
PUPIL = ["Petrova", "Anna", "Ivanovna", "10B"]
PROMPTS = ["Введите Фамилию", "Введите Имя", "Введите Отчество", "Введите Класс"]
HALF_WAY = 9  # "Закончить тест" after this question, then back to the test

WAIT = 30  # seconds for anything to be heard, to appear or to go
# A key that makes Orca say nothing at all for this long is taken as lost and pressed again,
# at most RESENDS times. Qt holds each key until Orca has
# seen it, and gives up after 100 ms; under load a key can come to nothing on that way.
QUIET = 8
RESENDS = 2
# Keys the program acts on when they go up (the menu bar's Alt, a button's Space); any other
# is held until Orca speaks of what it did, at most HOLD seconds (autorepeat is off). Orca 43
# takes a window the program has just opened for one it already knows when a key's release
# reaches it between the old window's deactivation and the new one's activation, and then
# never speaks it: a release held back by the busy program came there often under load.
ACTS_ON_RELEASE = ("alt", "space")
HOLD = QUIET
TOOLS = ("Xvfb", "dbus-run-session", "openbox", "tint2", "orca", "speech-dispatcher",
         "xdotool", "xprop", "xkbset", "import")

# Loaded by Orca at its start from its settings folder. Every utterance, as Orca hands it to
# speech, goes to a file of the test's, written at once; so do the events Orca drops when
# it falls behind (a flood or a deluge, in its words), which explain a step missed under
# load. No braille: there is no display, and looking for one holds Orca up. No key echo:
# echoing a key, Orca 43 takes the focused control of a window for its own without a word
# (presentKeyboardEvent), so a focus the key has already moved when Orca gets to it is never
# spoken (Alt: the menu bar's item unheard).
CUSTOMIZATIONS = """
import logging
import os

from orca import event_manager, settings

settings.enableBraille = False
settings.enableKeyEcho = False

_handler = logging.FileHandler(os.environ["SUVELAR_SPEECH_LOG"], encoding="utf-8")
_handler.setFormatter(logging.Formatter("%(message)s"))
logging.getLogger("speech").addHandler(_handler)
_log = logging.getLogger("suvelar-test")
_log.addHandler(_handler)
_log.setLevel(logging.INFO)

_prune = event_manager.EventManager._pruneEventsDuringFlood
_ignore = event_manager.EventManager._ignoreDuringDeluge


def _pruned(self):
    before = self._eventQueue.qsize()
    _prune(self)
    _log.info("ORCA FLOOD: %d events dropped", before - self._eventQueue.qsize())


def _ignored(self, event):
    ignored = _ignore(self, event)
    if ignored:
        _log.info("ORCA DELUGE: dropped %s", event.type)
    return ignored


event_manager.EventManager._pruneEventsDuringFlood = _pruned
event_manager.EventManager._ignoreDuringDeluge = _ignored
"""


class Failure(Exception):
    pass


def read_questions():
    """Question number -> (the question's first line, its options), straight from the source
    file the program speaks from."""
    questions, number, part = {}, None, None
    for line in QUESTIONS.read_text(encoding="utf-8").splitlines():
        if line.startswith("== "):
            number, part = int(line[3:]), None
            questions[number] = ("", [])
        elif line in ("question:", "options:"):
            part = line
        elif number and part == "question:" and not questions[number][0]:
            questions[number] = (line.strip(), [])
        elif number and part == "options:" and re.match(r"^\d\) ", line):
            questions[number][1].append(line.strip())
    return questions


def spaced(text):
    """The text with each run of spaces as one plain space: Orca speaks a no-break space (as
    in "7,5 Кбайт") as a plain one."""
    return " ".join(text.split())


# ---------------------------------------------------------------------------------------------
# Inside the session.

UTTERANCE = "SPEECH OUTPUT: '"


class Speech:
    """What Orca has said, read back from its log."""

    def __init__(self, path, app):
        self.path = path
        self.app = app
        self.heard = 0  # utterances taken by earlier expectations
        self.resent = []  # the keys pressed again, for the report

    def utterances(self):
        """Every utterance so far. One begins a line ("SPEECH OUTPUT: 'text'", with the voice
        after it when not the default); a line that begins neither it nor a note of the
        test's own ("ORCA ...") goes on the text before."""
        try:
            text = self.path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return []
        lines = []
        for line in text.splitlines():
            if line.startswith(UTTERANCE):
                lines.append(line[len(UTTERANCE):])
            elif line.startswith("ORCA "):
                lines.append(None)
            elif lines and lines[-1] is not None:
                lines[-1] += "\n" + line
        return [re.sub(r"'( \{.*\})?$", "", u) for u in lines if u is not None]

    def drops(self):
        """How many events Orca dropped, falling behind."""
        try:
            text = self.path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return 0
        return sum(int(n) for n in re.findall(r"^ORCA FLOOD: (\d+)", text, re.M)) + \
            len(re.findall(r"^ORCA DELUGE:", text, re.M))

    def expect(self, what, *texts, timeout=WAIT):
        """Waits until the texts have been said in this order since the last expectation, each
        within one utterance or across neighbouring ones; fails naming what was said."""
        deadline = time.monotonic() + timeout
        while True:
            said = [spaced(utterance) for utterance in self.utterances()[self.heard:]]
            joined = " ".join(said)
            at, found = 0, True
            for text in texts:
                at = joined.find(spaced(text), at)
                if at < 0:
                    found = False
                    break
                at += len(spaced(text))
            if found:
                # Whatever was said up to the last text is taken.
                length = 0
                for i, utterance in enumerate(said):
                    length += len(utterance) + 1
                    if length >= at:
                        self.heard += i + 1
                        return
            self.check_app(what)
            if time.monotonic() > deadline:
                raise Failure(f"{what}: {list(texts)} not heard within {timeout} s; "
                              f"Orca said {said}")
            time.sleep(0.1)

    def check_app(self, what):
        if self.app and self.app.poll() is not None:
            raise Failure(f"suvelar ended while waiting to hear {what}")

    def settle(self, quiet=0.3, timeout=5):
        """Waits until Orca has been silent for a moment, as a pupil lets it finish."""
        deadline = time.monotonic() + timeout
        count, since = len(self.utterances()), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = len(self.utterances())
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return

    def spoke_since(self, start, timeout):
        """Whether Orca says anything after utterance start within timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.utterances()) > start:
                return True
            time.sleep(0.1)
        return False

    def has_said(self, start, text):
        """Whether the text has been said since utterance start."""
        return spaced(text) in " ".join(spaced(u) for u in self.utterances()[start:])

    def press(self, what, key, *texts, timeout=WAIT, done=None):
        """Presses the key and waits to hear the texts. A key that makes Orca say nothing
        at all is taken as lost on its way and pressed again, as a pupil who hears nothing
        would; one that brings anything else is never pressed again, so a missing or wrong
        announcement fails the step. done: a check that the key took effect unheard (a
        window shown), which rules a resend out as well."""
        for attempt in range(RESENDS + 1):
            self.settle()
            start = len(self.utterances())
            if texts and key not in ACTS_ON_RELEASE:
                press(key, until=lambda: self.has_said(start, texts[0]))
            else:
                press(key)
            if attempt == RESENDS or self.spoke_since(start, QUIET) or (done and done()):
                break
            self.check_app(what)
            self.resent.append(f"{key} ({what})")
            print(f"note: {what}: Orca said nothing in {QUIET} s after {key}; pressed again",
                  flush=True)
        self.expect(what, *texts, timeout=timeout)


def run(*command, check=True):
    return subprocess.run(command, check=check, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout


def press(key, until=None):
    """The key held like a person's press (Orca takes a key released at once for no key), or
    until the check holds, at most HOLD seconds."""
    run("xdotool", "keydown", key)
    deadline = time.monotonic() + HOLD
    time.sleep(0.06)
    while until and not until() and time.monotonic() < deadline:
        time.sleep(0.05)
    run("xdotool", "keyup", key)
    time.sleep(0.06)


def type_text(text):
    run("xdotool", "type", "--delay", "60", "--", text)


def window_shown(title):
    return bool(run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$",
                    check=False).strip())


def wait_until(what, probe, app, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while not probe():
        if app and app.poll() is not None:
            raise Failure(f"suvelar ended while waiting for {what}")
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {timeout} s")
        time.sleep(0.1)


def take_the_quiz(speech, app, saved):
    questions = read_questions()
    check_questions(questions)
    shown = lambda title: wait_until(f'window "{title}"', lambda: window_shown(title), app)
    gone = lambda title: wait_until(f'"{title}" to go', lambda: not window_shown(title), app)
    opens = lambda title: lambda: window_shown(title)

    shown("Сувелар 1.0")
    speech.expect("the main window", "Сувелар 1.0")

    # --- Registration: Alt gives the menu bar the keyboard, Return takes "Регистрация". Each
    # key waits for what the one before it made Orca say, as a pupil listening would. ---
    speech.press("the menu bar", "alt", "Регистрация")
    for step, (prompt, answer) in enumerate(zip(PROMPTS, PUPIL), 1):
        title = f"Регистрация: {step} шаг из 4"
        speech.press(f"prompt {step}", "Return", title, prompt, done=opens(title))
        type_text(answer)
    confirmation = f"{' '.join(PUPIL[:3])} учащийся {PUPIL[3]} класса. Вы зарегистрировались. " \
                   "Начнем тестирование?"
    speech.press("the confirmation", "Return", "Information", "Информация", confirmation,
                 done=opens("Information"))
    speech.press("the warning", "Return", "Warning", "Предупреждение", "Выберите теcт",
                 done=opens("Warning"))
    speech.press("closing the warning", "Return", done=lambda: not window_shown("Warning"))
    gone("Warning")

    def open_test(k):
        speech.press("the menu bar", "alt", "Регистрация")
        speech.press('"Выбор теста"', "Right", "Выбор теста")
        speech.press('the menu "Выбор теста"', "Return", "Тест 1")
        question, options = questions[k]
        speech.press(f"question {k} on opening the test", "Return", f"Вопрос {k}. {question}",
                     options[0], done=opens("Тест 1"))

    # --- The test: each question's text when the pupil comes to it, then the option that
    # has the keyboard; Down reads the next option's answer; Space answers. ---
    correct = 0
    open_test(1)
    for k in range(1, 19):
        question, options = questions[k]
        if k == 2:  # Where Am I (the keypad's Enter) names the question too
            speech.press("Where Am I", "KP_Enter", f"Вопрос 2. {question}", options[0])
        for i in range(1, CHOSEN[k]):
            speech.press(f"option {i + 1} of question {k}", "Down", options[i])
        correct += CHOSEN[k] == KEY[k]
        percent = str(round(correct * 100 / 18))
        if k < 18:
            following, following_options = questions[k + 1]
            speech.press(f"question {k + 1} after answering {k}", "space",
                         f"Вопрос {k + 1}. {following}", following_options[0])
        else:
            speech.press("the result after the last answer", "space", "Процент выполнения",
                         percent, done=lambda: not window_shown("Тест 1"))
        if k == HALF_WAY:
            speech.press('"Закончить тест"', "Tab", "Закончить тест")
            speech.press("the result on finishing early", "space", "Процент выполнения",
                         percent, done=lambda: not window_shown("Тест 1"))
            open_test(k + 1)
    gone("Тест 1")

    # --- Saving into a folder that is not there: the error is heard, not silence. ---
    speech.press('"Сохранить результаты"', "Tab", "Сохранить результаты")
    speech.press("the save dialog", "space", "Сохранить как...", done=opens("Сохранить как..."))
    press("ctrl+a")
    type_text(str(saved))
    speech.press("the failed save", "Return", "Ошибка", "Invalid filename.",
                 done=lambda: not window_shown("Сохранить как..."))
    press("Return")
    return correct


def check_questions(questions):
    if sorted(questions) != list(range(1, 19)) or \
            any(not q or len(o) != 4 for q, o in questions.values()):
        raise Failure(f"{QUESTIONS} does not hold 18 whole questions")


def session(app_path, out):
    out = Path(out)
    home = Path(os.environ["HOME"])
    settings = home / "orca"
    settings.mkdir()
    (settings / "orca-customizations.py").write_text(CUSTOMIZATIONS)
    # speech-dispatcher with an output module that takes each text and makes no sound: this
    # machine may have no sound card, and the stock fallback module waits on one.
    speechd = home / ".config" / "speech-dispatcher"
    (speechd / "modules").mkdir(parents=True)
    (speechd / "speechd.conf").write_text(
        'AddModule "silent" "sd_generic" "silent.conf"\nDefaultModule silent\n'
        'AudioOutputMethod "libao"\n')
    (speechd / "modules" / "silent.conf").write_text(
        'GenericExecuteSynth "true"\nAddVoice "ru" "MALE1" "ru"\nAddVoice "en" "MALE1" "en"\n')
    speech_log = out / "speech.log"
    speech_log.unlink(missing_ok=True)
    env = dict(os.environ, SUVELAR_SPEECH_LOG=str(speech_log))
    started = []

    def start(command, log_name, **extra):
        log = open(out / log_name, "wb")
        process = subprocess.Popen(command, env=dict(env, **extra), stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        log.close()
        started.append(process)
        return process

    app = None
    try:
        run("xkbset", "-repeatkeys")  # a key held is one key
        start(["openbox", "--sm-disable", "--debug-focus"], "openbox.log")
        wait_until("window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                   run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False), None)
        start(["tint2"], "tint2.log")
        orca = start(["orca", "--user-prefs", str(settings)], "orca.log")
        speech = Speech(speech_log, orca)
        speech.expect("Orca starting", "Screen reader on.", timeout=60)
        app = start([app_path], "suvelar.log", QT_QPA_PLATFORM="xcb")
        speech.app = app
        right = take_the_quiz(speech, app, out / "missing-folder" / "results.txt")
        print(f"passed: prompts, messages, 18 questions with their options, the result and "
              f"the failed save heard through Orca; {right} of 18 right; keys pressed again: "
              f"{', '.join(speech.resent) or 'none'}; events Orca dropped: {speech.drops()}")
        return 0
    except (Failure, subprocess.CalledProcessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        active = run("xdotool", "getactivewindow", "getwindowname", check=False).strip()
        print(f"the window with the keyboard: {active or 'none'}", file=sys.stderr)
        subprocess.run(["import", "-window", "root", str(out / "failure.png")],
                       stderr=subprocess.DEVNULL, check=False)
        return 1
    finally:
        for process in reversed(started):
            stop(process)


def main(argv):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if len(argv) == 4 and argv[1] == "--session":
        return session(argv[2], argv[3])
    if len(argv) == 3:
        missing = [tool for tool in TOOLS if not shutil.which(tool)]
        if missing:
            print(f"FAIL: missing {' '.join(missing)}; ./setup --tests installs it",
                  file=sys.stderr)
            return 1
        out = Path(argv[2]).resolve()
        return run_in_session(["/usr/bin/python3", __file__, "--session",
                               str(Path(argv[1]).resolve()), str(out)], out, WAIT, 170)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
