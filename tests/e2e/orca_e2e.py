#!/usr/bin/python3
"""What a blind pupil hears: the whole quiz by keys alone under the Orca screen reader, with
Orca's default settings and a person's hands.

Usage: orca_e2e.py PATH/TO/suvelar ARTIFACT_DIR [--passes N] [--key-echo on|off] [--seed N]
                   [--pause LOW-HIGH] [--orca-debug]

Each pass starts Xvfb, a D-Bus session of its own, the openbox window manager with a tint2
panel, Orca (with speech-dispatcher, whose voice takes as long as a real one to say a text) in
a fresh home, so with Orca's defaults (key echo on; --key-echo off for comparison), and the
program, which turns its accessibility on because a screen reader runs. The pupil presses each
key for 80-150 ms and lets it go whatever Orca is saying, waits 1-3 s (--pause) between
actions, and types Cyrillic through the Russian layout, switched by Caps Lock. Every utterance
Orca sends to speech goes to ARTIFACT_DIR/passN/speech.log.

The pupil registers, opens the test, answers all 18 questions with arrows and Space (finishing
once half way and coming back), asks Where Am I on a question and on the percentage, and tries
to save into a folder that does not exist. Whatever an action must make Orca say (a prompt's
title and text, a message whole, a question on arriving at it, an option's answer, the
result, a dialog's title, the error) must have been said before the pupil's next key: a pass
fails on anything not heard by then, and so on any key lost, since nothing is pressed twice.
Passes go on after a failed one, and the end says how many passed. Leaves each pass's program,
Orca and X server output (and failure.png when a step fails) in ARTIFACT_DIR/passN.
"""
import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # the helpers beside this script; no cache in the source tree
from keys import HOLD, Keyboard  # noqa: E402
from session import Failure, Started, missing_tools, report_failure, run_in_session  # noqa: E402

QUESTIONS = Path(__file__).resolve().parents[2] / "resources" / "questions.txt"

KEY = [None, 3, 1, 1, 2, 2, 4, 1, 3, 1, 3, 3, 2, 4, 4, 2, 4, 1, 3]
# The options this pupil chooses: every position, right and wrong ones.
CHOSEN = [None, 3, 2, 1, 2, 4, 4, 1, 4, 2, 3, 3, 1, 4, 2, 2, 4, 3, 3]
PUPIL = ["Петрова", "Анна", "Ивановна", "10Б"]
PROMPTS = ["Введите Фамилию", "Введите Имя", "Введите Отчество", "Введите Класс"]
HALF_WAY = 9  # "Закончить тест" after this question, then back to the test

TYPING = (0.08, 0.25)  # seconds between the letters of a word
WAIT = 30  # seconds for Orca to start and the first window to come
PASS_LIMIT = 400  # seconds for a whole pass

# The Russian letters by the keys that type them (ЙЦУКЕН over QWERTY).
RUSSIAN_KEYS = dict(zip("йцукенгшщзхъфывапролджэячсмитьбю",
                        ["q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "bracketleft",
                         "bracketright", "a", "s", "d", "f", "g", "h", "j", "k", "l",
                         "semicolon", "apostrophe", "z", "x", "c", "v", "b", "n", "m", "comma",
                         "period"]))
LATIN_KEYS = {"/": "slash", ".": "period", "-": "minus", "_": "shift+minus"}

TOOLS = ("Xvfb", "dbus-run-session", "openbox", "tint2", "orca", "speech-dispatcher",
         "xdotool", "xprop", "setxkbmap", "import")

# Loaded by Orca at its start from its settings folder; it changes none of Orca's settings
# (but key echo, when the run asks for it off). Every utterance, as Orca hands it to speech,
# goes to a file of the test's, written at once; so do the events Orca drops when it falls
# behind (a flood or a deluge, in its words), which explain a step missed under load.
CUSTOMIZATIONS = """
import logging
import os

from orca import event_manager, settings

if os.environ.get("SUVELAR_KEY_ECHO") == "off":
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

# A voice that makes no sound (the machine may have no sound card) but takes as long as a
# real one to speak: about fourteen characters a second. Speech-dispatcher stops it when Orca
# interrupts, as it would stop a voice.
VOICE = """#!/bin/sh
n=$(wc -m)
exec sleep "$(awk -v n="$n" 'BEGIN { printf "%.2f", 0.1 + n / 14 }')"
"""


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

    def said(self, texts):
        """Whether the texts have been said in this order since the last expectation, each
        within one utterance or across neighbouring ones; if so, takes what was said up to
        the last of them."""
        said = [spaced(utterance) for utterance in self.utterances()[self.heard:]]
        joined = " ".join(said)
        at = 0
        for text in texts:
            at = joined.find(spaced(text), at)
            if at < 0:
                return False
            at += len(spaced(text))
        length = 0
        for i, utterance in enumerate(said):
            length += len(utterance) + 1
            if length >= at:
                self.heard += i + 1
                return True
        return True

    def since_heard(self):
        return [spaced(u) for u in self.utterances()[self.heard:]]

    def expect(self, what, texts, deadline):
        """Waits until the texts have been said, at most until the deadline (a monotonic
        time); whether they were."""
        while not self.said(texts):
            if self.app and self.app.poll() is not None:
                raise Failure(f"suvelar ended while waiting to hear {what}")
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True


def run(*command, check=True):
    return subprocess.run(command, check=check, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout


def window_shown(title):
    return bool(run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$",
                    check=False).strip())


class Pupil:
    """A person at the keyboard who cannot see the screen: each key down for a moment and up
    again whatever is being said, a pause of a few seconds between actions, and what each
    action must bring listened for until the next."""

    def __init__(self, speech, rng, pause):
        self.keyboard = Keyboard()
        self.speech = speech
        self.rng = rng
        self.pause = pause
        self.next_at = time.monotonic()
        self.latencies = []  # (what, seconds from the key to the last text heard)

    def press(self, key):
        self.keyboard.press(key, self.rng.uniform(*HOLD))

    def act(self, what, key, *texts, effect=None):
        """Presses the key at the pupil's pace and fails unless the texts are said before
        the pupil's next key. effect: what the key does that can be seen (a window shown or
        gone), to tell a key lost from an action taken unheard."""
        wait = self.next_at - time.monotonic()
        if wait > 0:
            time.sleep(wait)  # the pupil's pause between actions
        pressed = time.monotonic()
        self.press(key)
        self.next_at = pressed + self.rng.uniform(*self.pause)
        if not texts:
            return
        if self.speech.expect(what, texts, self.next_at):
            self.latencies.append((what, time.monotonic() - pressed))
            return
        # Still said later? Then it came after the pupil's next key.
        late = self.speech.expect(what, texts, time.monotonic() + 5)
        took = effect() if effect else None
        kind = ("heard late, after the pupil's next key" if late else
                "the key taken unheard" if took else
                "the key lost" if took is False else "not heard")
        raise Failure(f"{what}: {list(texts)} {kind} ({key} pressed "
                      f"{time.monotonic() - pressed:.1f} s before); Orca said "
                      f"{self.speech.since_heard()}")

    def type_text(self, text, russian):
        keys = RUSSIAN_KEYS if russian else LATIN_KEYS
        for letter in text:
            key = keys.get(letter.lower(), letter.lower())
            if letter.isupper() or letter == "_":
                key = "shift+" + key if not key.startswith("shift+") else key
            self.press(key)
            time.sleep(self.rng.uniform(*TYPING))
        self.next_at = time.monotonic() + self.rng.uniform(*self.pause)

    def switch_layout(self):
        """Caps Lock, which switches between the English and the Russian layouts here."""
        wait = self.next_at - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.press("ISO_Next_Group")
        self.next_at = time.monotonic() + self.rng.uniform(0.3, 0.6)


def take_the_quiz(pupil, speech, app, saved):
    questions = read_questions()
    check_questions(questions)
    act = pupil.act
    shown = lambda title: lambda: window_shown(title)
    gone = lambda title: lambda: not window_shown(title)

    deadline = time.monotonic() + WAIT
    while not window_shown("Сувелар 1.0"):
        if app.poll() is not None or time.monotonic() > deadline:
            raise Failure("the main window did not come")
        time.sleep(0.1)
    if not speech.expect("the main window", ["Сувелар 1.0"], time.monotonic() + WAIT):
        raise Failure(f"the main window not heard; Orca said {speech.since_heard()}")
    pupil.next_at = time.monotonic() + pupil.rng.uniform(*pupil.pause)

    # --- Registration: Alt gives the menu bar the keyboard, Return takes "Регистрация". ---
    act("the menu bar", "alt", "Регистрация")
    title = "Регистрация: 1 шаг из 4"
    act("prompt 1", "Return", title, PROMPTS[0], effect=shown(title))
    pupil.switch_layout()
    for step, answer in enumerate(PUPIL, 1):
        pupil.type_text(answer, russian=True)
        if step < 4:
            title = f"Регистрация: {step + 1} шаг из 4"
            act(f"prompt {step + 1}", "Return", title, PROMPTS[step], effect=shown(title))
    confirmation = f"{' '.join(PUPIL[:3])} учащийся {PUPIL[3]} класса. Вы зарегистрировались. " \
                   "Начнем тестирование?"
    act("the confirmation", "Return", "Information", "Информация", confirmation,
        effect=shown("Information"))
    act("the warning", "Return", "Warning", "Предупреждение", "Выберите теcт",
        effect=shown("Warning"))
    act("the main window after the warning", "Return", "Сувелар 1.0", effect=gone("Warning"))

    def open_test(k):
        act("the menu bar", "alt", "Регистрация")
        act('"Выбор теста"', "Right", "Выбор теста")
        act('the menu "Выбор теста"', "Return", "Тест 1")
        question, options = questions[k]
        act(f"question {k} on opening the test", "Return", f"Вопрос {k}. {question}",
            options[0], effect=shown("Тест 1"))

    # --- The test: each question's text when the pupil comes to it, then the option that
    # has the keyboard; Down reads the next option's answer; Space answers. ---
    correct = 0
    open_test(1)
    for k in range(1, 19):
        question, options = questions[k]
        if k == 2:  # Where Am I (the keypad's Enter) names the question and where it stands
            act("Where Am I on a question", "KP_Enter", f"Вопрос 2. {question}", options[0],
                "Вопрос 2 из 18")
        for i in range(1, CHOSEN[k]):
            act(f"option {i + 1} of question {k}", "Down", options[i])
        correct += CHOSEN[k] == KEY[k]
        result = ("Процент выполнения", str(round(correct * 100 / 18)),
                  f"{round(correct * 100 / 18)} %, верно {correct} из 18")
        if k < 18:
            following, following_options = questions[k + 1]
            act(f"question {k + 1} after answering {k}", "space",
                f"Вопрос {k + 1}. {following}", following_options[0])
        else:
            act("the result after the last answer", "space", *result, effect=gone("Тест 1"))
        if k == HALF_WAY:
            act('"Закончить тест"', "Tab", "Закончить тест")
            act("the result on finishing early", "space", *result, effect=gone("Тест 1"))
            open_test(k + 1)
    act("Where Am I on the percentage", "KP_Enter", "Процент выполнения",
        str(round(correct * 100 / 18)))

    # --- The grid a row at a time, then saving into a folder that is not there. ---
    act('"Сохранить результаты"', "Tab", "Сохранить результаты")
    act("the first row of the grid", "Tab", "А1: ваш ответ 3, правильный 3")
    act('back to "Сохранить результаты"', "shift+Tab", "Сохранить результаты")
    act("the save dialog", "space", "Сохранить как...", effect=shown("Сохранить как..."))
    pupil.switch_layout()
    act("the whole name selected", "ctrl+a")
    pupil.type_text(str(saved), russian=False)
    act("the failed save", "Return", "Ошибка", "Invalid filename.",
        effect=gone("Сохранить как..."))
    act("closing the error", "Return", "Сувелар 1.0")
    return correct


def check_questions(questions):
    if sorted(questions) != list(range(1, 19)) or \
            any(not q or len(o) != 4 for q, o in questions.values()):
        raise Failure(f"{QUESTIONS} does not hold 18 whole questions")


def session(app_path, out, options):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    home = Path(os.environ["HOME"])
    settings = home / "orca"
    settings.mkdir()
    (settings / "orca-customizations.py").write_text(CUSTOMIZATIONS)
    speechd = home / ".config" / "speech-dispatcher"
    (speechd / "modules").mkdir(parents=True)
    voice = speechd / "voice.sh"
    voice.write_text(VOICE)
    (speechd / "speechd.conf").write_text(
        'AddModule "timed" "sd_generic" "timed.conf"\nDefaultModule timed\n'
        'AudioOutputMethod "libao"\n')
    (speechd / "modules" / "timed.conf").write_text(
        f'GenericExecuteSynth "printf %s \\\'$DATA\\\' | sh {voice}"\n'
        'AddVoice "ru" "MALE1" "ru"\nAddVoice "en" "MALE1" "en"\n')
    speech_log = out / "speech.log"
    speech_log.unlink(missing_ok=True)
    env = dict(os.environ, SUVELAR_SPEECH_LOG=str(speech_log),
               SUVELAR_KEY_ECHO=options.key_echo)
    started = Started(out)

    def start(command, log_name, **extra):
        return started.start(command, log_name, env, **extra)

    rng = random.Random(options.seed)
    low, high = (float(x) for x in options.pause.split("-"))
    app = None
    try:
        # English and Russian, Caps Lock between them, as on a Russian pupil's desktop.
        run("setxkbmap", "-layout", "us,ru", "-option", "grp:caps_toggle")
        start(["openbox", "--sm-disable"], "openbox.log")
        deadline = time.monotonic() + WAIT
        while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in run(
                "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False):
            if time.monotonic() > deadline:
                raise Failure("no window manager")
            time.sleep(0.1)
        start(["tint2"], "tint2.log")
        orca_command = ["orca", "--user-prefs", str(settings)]
        if options.orca_debug:
            orca_command += ["--debug-file", str(out / "orca-debug.log")]
        orca = start(orca_command, "orca.log")
        speech = Speech(speech_log, orca)
        if not speech.expect("Orca starting", ["Screen reader on."], time.monotonic() + 60):
            raise Failure("Orca did not start")
        app = start([app_path], "suvelar.log", QT_QPA_PLATFORM="xcb")
        speech.app = app
        pupil = Pupil(speech, rng, (low, high))
        began = time.monotonic()
        right = take_the_quiz(pupil, speech, app,
                              f"/tmp/suvelar-{os.getpid()}-missing/results.txt")
        slowest = max(pupil.latencies, key=lambda x: x[1])
        print(f"passed in {time.monotonic() - began:.0f} s: every prompt, message, dialog "
              f"title, question, option and result heard before the next key; {right} of 18 "
              f"right; slowest: {slowest[0]} after {slowest[1]:.1f} s; events Orca dropped: "
              f"{speech.drops()}")
        return 0
    except (Failure, subprocess.CalledProcessError) as failure:
        active = run("xdotool", "getactivewindow", "getwindowname", check=False).strip()
        report_failure(failure, out)
        print(f"the window with the keyboard: {active or 'none'}", file=sys.stderr)
        return 1
    finally:
        started.stop()
        log = out / "suvelar.log"
        if log.exists():
            errors = log.read_text(errors="replace").count("keyEventError")
            print(f"note: the program logged {errors} key event errors of Qt's")


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("app")
    parser.add_argument("out")
    parser.add_argument("--passes", type=int, default=1)
    parser.add_argument("--key-echo", choices=("on", "off"), default="on")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--pause", default="1-3", help="seconds between actions, LOW-HIGH")
    parser.add_argument("--orca-debug", action="store_true")
    parser.add_argument("--session", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args(argv[1:])


def main(argv):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    options = parse(argv)
    if options.session:
        return session(options.app, options.out, options)
    if missing_tools(TOOLS):
        return 1
    out = Path(options.out).resolve()
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    failed = []
    for n in range(1, options.passes + 1):
        print(f"pass {n} of {options.passes} (seed {seed + n}, key echo {options.key_echo}, "
              f"load {os.getloadavg()[0]:.1f})", flush=True)
        rc = run_in_session(
            ["/usr/bin/python3", __file__, "--session", str(Path(options.app).resolve()),
             str(out / f"pass{n}"), "--key-echo", options.key_echo, "--seed", str(seed + n),
             "--pause", options.pause] + (["--orca-debug"] if options.orca_debug else []),
            out / f"pass{n}", WAIT, PASS_LIMIT)
        if rc != 0:
            failed.append(n)
        sys.stdout.flush()
    print(f"{options.passes - len(failed)} of {options.passes} passes heard everything"
          + (f"; failed: {', '.join(f'pass{n}' for n in failed)}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
