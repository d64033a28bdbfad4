#!/usr/bin/python3
"""What a screen reader finds in the quiz, through AT-SPI on a real X server.

Usage: screen_reader_e2e.py PATH/TO/suvelar ARTIFACT_DIR [LOCALE]

Starts Xvfb and a D-Bus session of its own (dbus-run-session) and the program with its
accessibility bridge always on, then walks the program's accessible tree as a screen reader
would: the menu, the registration prompts and messages (answered through AT-SPI actions), the
test window in reading order question by question (the page's pictures, the caption box, its
options), the results grid row by row with each box named by its row and column, and the save
dialog. LOCALE (C.UTF-8 by default) is the program's LANG and LC_ALL: the save dialog speaks
its language, the toolkit's boxes keep their English whatever it is.
Leaves the program's and the X server's output (and failure.png when a step fails) in
ARTIFACT_DIR. Runs on Debian's /usr/bin/python3, which has pyatspi (python3-pyatspi).
"""
import os
import re
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # the helpers beside this script; no cache in the source tree
from reader import WAIT, Reader, check, end_registration  # noqa: E402
from session import (Failure, main_of, missing_tools, report_failure, run_in_session,  # noqa: E402
                     stop)

QUESTIONS = Path(__file__).resolve().parents[2] / "resources" / "questions.txt"

# The test as the program has it: each question's page and right option.
PAGE = [None, 1, 1, 1, 2, 2, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 9]
KEY = [None, 3, 1, 1, 2, 2, 4, 1, 3, 1, 3, 3, 2, 4, 4, 2, 4, 1, 3]
# The options this pupil chooses: every position, right and wrong ones.
CHOSEN = [None] + [k % 4 + 1 for k in range(1, 19)]

PUPIL = ["Ёлкина", "Алёна", "Сергеевна", "10Б"]
PROMPTS = ["Введите Фамилию", "Введите Имя", "Введите Отчество", "Введите Класс"]

# The save dialog's labels and buttons by the locale's language: Qt's own texts, translated.
SAVE_DIALOG = {
    "C": (["Look in:", "File name:", "Files of type:"], ["Save", "Cancel"]),
    "ru": (["Перейти к:", "Имя файла:", "Типы файлов:"], ["Сохранить", "Отмена"]),
}


# ---------------------------------------------------------------------------------------------
# The outer run: an X server and a D-Bus session of its own, so that parallel runs never meet
# and nothing is left behind.


def outer(app, out, locale="C.UTF-8"):
    app, out = str(Path(app).resolve()), Path(out).resolve()
    if missing_tools(("Xvfb", "dbus-run-session", "import"), pyatspi=True):
        return 1
    known = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if locale.replace("UTF-8", "utf8") not in known:
        print(f"FAIL: no locale {locale}; ./setup --tests makes it", file=sys.stderr)
        return 1
    return run_in_session(["/usr/bin/python3", __file__, "--session", app, str(out), locale],
                          out, WAIT, 240)


# ---------------------------------------------------------------------------------------------
# Inside the session: the program and the screen reader's view of it.


def read_questions():
    """Question number -> (options, solution), straight from the source file."""
    questions, number, part = {}, None, None
    for line in QUESTIONS.read_text(encoding="utf-8").splitlines():
        if line.startswith("== "):
            number, part = int(line[3:]), None
            questions[number] = ([], "")
        elif number is None:
            continue
        elif line.startswith("solution:"):
            questions[number] = (questions[number][0], line[len("solution:"):].strip())
        elif line == "options:":
            part = "options"
        elif part == "options" and re.match(r"^\d\) ", line):
            questions[number][0].append(line[3:].strip())
    return questions


def row_caption(k):
    return f"А{k}"  # spoken with the Cyrillic А, though question 2's caption shows a Latin A


def walk_the_quiz(r):
    p = r.pyatspi
    main = r.window("Сувелар 1.0", {p.ROLE_FRAME})
    # The results grid is hidden: nothing of it is read, only the menu.
    heard = [h for h in r.reading(main) if h[0] != p.ROLE_MENU_ITEM]
    check(not heard, f"before the test the main window reads {heard}")

    # --- The menu: every item by its caption, "Выбор теста" only after a registration. ---
    bar = r.one(main, p.ROLE_MENU_BAR, "", "menu bar")
    top = [item for item in bar if item.getRole() == p.ROLE_MENU_ITEM]
    check([i.name for i in top] == ["Регистрация", "Выбор теста", "Информация"],
          f"menu bar items: {[i.name for i in top]}")
    visible = [r.has(i, p.STATE_VISIBLE) for i in top]
    check(visible == [True, False, True], f"menu bar items visible before registration: {visible}")
    for caption, entries in [("Выбор теста", ["Тест 1"]),
                             ("Информация", ["Инструкция", "Об авторе"])]:
        item = r.one(bar, p.ROLE_MENU_ITEM, caption)
        found = [e.name for e in r.all(item, p.ROLE_MENU_ITEM)]
        check(found == entries, f"menu {caption!r} holds {found}, not {entries}")

    # --- Registration through actions: the item's handler runs the four prompts, so it is
    # pressed from a process of its own. ---
    registration = r.press_menu_item_aside("Регистрация")
    for step, (prompt, answer) in enumerate(zip(PROMPTS, PUPIL), 1):
        box = r.window(f"Регистрация: {step} шаг из 4", {p.ROLE_DIALOG})
        label = r.one(box, p.ROLE_LABEL, prompt, "prompt")
        fields = r.all(box, p.ROLE_TEXT)
        check(len(fields) == 1, f"step {step}: {len(fields)} entry fields")
        field = fields[0]
        check(field.name == prompt, f"step {step}: the entry field is named {field.name!r}")
        labels = [rel.getTarget(i) for rel in field.getRelationSet()
                  if rel.getRelationType() == p.RELATION_LABELLED_BY
                  for i in range(rel.getNTargets())]
        check(label in labels, f"step {step}: the entry field is not labelled by its prompt")
        field.queryEditableText().setTextContents(answer)
        check(field.queryText().getText(0, -1) == answer, f"step {step}: typed text not taken")
        r.press(r.one(box, p.ROLE_PUSH_BUTTON, "OK"), "Press")
        r.gone(box, f"prompt {step}")

    # Messages are alerts, read whole as they open, their icon's kind in words.
    question = r.window("Information", {p.ROLE_ALERT})
    r.one(question, p.ROLE_LABEL, "Информация", "icon")
    text = " ".join(PUPIL[:3]) + f" учащийся {PUPIL[3]} класса. Вы зарегистрировались. " \
        "Начнем тестирование?"
    r.one(question, p.ROLE_LABEL, text, "message")
    r.one(question, p.ROLE_PUSH_BUTTON, "No")
    r.press(r.one(question, p.ROLE_PUSH_BUTTON, "Yes"), "Press")
    warning = r.window("Warning", {p.ROLE_ALERT})
    r.one(warning, p.ROLE_LABEL, "Предупреждение", "icon")
    r.one(warning, p.ROLE_LABEL, "Выберите теcт", "message")  # with a Latin c, as shown
    choose = end_registration(r, warning, registration, bar)

    # --- The test window. "Тест 1" only shows a window, so its action returns at once. ---
    r.press(r.one(choose, p.ROLE_MENU_ITEM, "Тест 1"), "Press")
    test = r.window("Тест 1", {p.ROLE_FRAME})
    questions = read_questions()
    check(sorted(questions) == list(range(1, 19)), f"{QUESTIONS} holds {sorted(questions)}")

    # --- Question by question, in reading order: the page's pictures, each reading its
    # question and options (never the solution), then the caption box named by its question,
    # holding its four options, each named by its answer, both described by where the
    # question stands ("Вопрос 7 из 18"), and
    # "Закончить тест". Hidden caption boxes and options are not there at all, covered
    # pictures of earlier pages not shown. Answered by the action. ---
    for k in range(1, 19):
        caption = f"Вопрос {k}"

        def group():
            return next((n for role, n in r.reading(test)
                         if role == p.ROLE_PANEL and n.startswith(f"{caption}. ")), None)
        named = r.wait(f"\"{caption}\" in the reading order", group)
        heard = r.reading(test)
        on_page = [j for j in range(1, 19) if PAGE[j] == PAGE[k]]
        pictures = [name for role, name in heard[:len(on_page)] if role == p.ROLE_IMAGE]
        expected = [(p.ROLE_IMAGE, name) for name in pictures] + [(p.ROLE_PANEL, named)] + \
            [(p.ROLE_RADIO_BUTTON, f"{i}) {o}") for i, o in enumerate(questions[k][0], 1)] + \
            [(p.ROLE_PUSH_BUTTON, "Закончить тест")]
        check(heard == expected,
              f"question {k} reads {[(role.value_nick, n[:20]) for role, n in heard]}")
        read = [int(m[1]) if (m := re.match(r"Вопрос (\d+)\. ", n)) else n[:40] for n in pictures]
        check(read == on_page, f"question {k}: the pictures read {read}, not {on_page}")
        for j, name in zip(on_page, pictures):
            options, solution = questions[j]
            check(len(options) == 4 and solution, f"{QUESTIONS}: question {j} is not complete")
            for i, option in enumerate(options, 1):
                check(f" {i}) {option}" in name,
                      f"picture {j} does not read option {i}: {option!r}")
            check(solution not in name, f"picture {j} gives the solution away")
        r.take_events()
        stale = [j for j in range(1, 19) if PAGE[j] < PAGE[k] and r.announced.get(j) is not False
                 or PAGE[j] == PAGE[k] and r.announced.get(j) is False]
        check(not stale, f"question {k}: pictures announced as shown or not, wrongly: {stale}")
        # The box reads the question as its picture does, up to the options.
        check(any(n.startswith(named + " 1) ") for n in pictures),
              f"question {k}: the caption box reads {named!r}, no picture's question")
        boxes = [b.name for b in r.all(test, p.ROLE_PANEL) if b.name.startswith("Вопрос ")]
        check(boxes == [named], f"question {k}: caption boxes in the window: {boxes}")
        options = r.all(test, p.ROLE_RADIO_BUTTON)
        where = f"{caption} из 18"
        check([o.description for o in options] == [where] * 4,
              f"question {k}: options describe {[o.description for o in options]}")
        box = r.one(test, p.ROLE_PANEL, named)
        check(box.description == where, f"question {k}: the box describes {box.description!r}")
        r.press(options[CHOSEN[k] - 1], "Toggle")
    r.gone(test, "the test window")

    # --- The results: every answer, key and the percentage can be read, each box by its row
    # and column, row by row across both blocks; every label names something. ---
    save = r.one(main, p.ROLE_PUSH_BUTTON, "Сохранить результаты")
    r.wait("\"Сохранить результаты\"", lambda: r.showing(save))
    right = sum(CHOSEN[k] == KEY[k] for k in range(1, 19))
    percent = str(round(right * 100 / 18))
    headings = ["№ вопроса", "Ваш ответ", "Правильный ответ"]
    expected = ["Тест 1"] + headings * 2
    for k in range(1, 10):
        for row in (row_caption(k), row_caption(k + 9)):
            expected += [row, f"{row}, ваш ответ", f"{row}, правильный ответ"]
    expected += ["Процент выполнения"] * 2 + ["Сохранить результаты"]
    heard = [name for role, name in r.reading(main) if role != p.ROLE_MENU_ITEM]
    check(heard == expected, f"the results read {heard}")
    for k in range(1, 19):
        # Either box of the row says the whole row.
        row = f"А{k}: ваш ответ {CHOSEN[k]}, правильный {KEY[k]}"
        for column, value in (("ваш ответ", CHOSEN[k]), ("правильный ответ", KEY[k])):
            box = r.one(main, p.ROLE_TEXT, f"{row_caption(k)}, {column}")
            check(box.queryText().getText(0, -1) == str(value),
                  f"{box.name!r} reads {box.queryText().getText(0, -1)!r}, not {value}")
            check(box.description == row, f"{box.name!r} describes {box.description!r}")
    label = r.one(main, p.ROLE_LABEL, "Процент выполнения")
    box = r.one(main, p.ROLE_TEXT, "Процент выполнения")
    check(box.queryText().getText(0, -1) == percent, f"the percentage box does not read {percent}")
    check(box.description == f"{percent} %, верно {right} из 18",
          f"the percentage box describes {box.description!r}")

    def targets(acc, kind):
        return [rel.getTarget(i) for rel in acc.getRelationSet()
                if rel.getRelationType() == kind for i in range(rel.getNTargets())]
    check(label in targets(box, p.RELATION_LABELLED_BY) and
          box in targets(label, p.RELATION_LABEL_FOR),
          "the percentage box and its label do not name each other")
    loose = [lab.name for lab in r.all(main, p.ROLE_LABEL) if r.showing(lab) and
             lab.name != "Тест 1" and not targets(lab, p.RELATION_LABEL_FOR)]
    check(not loose, f"labels that name nothing: {loose}")
    r.screenshot("results-grid.png")

    # --- The save dialog stands for the system's own: the system's language, where the
    # toolkit's boxes above kept their English. ---
    r.press(save, "Press")
    dialog = r.window("Сохранить как...", {p.ROLE_DIALOG})
    labels, buttons = SAVE_DIALOG[r.language]
    shown = {(a.getRole(), a.name) for a in r.all(dialog, p.ROLE_LABEL) +
             r.all(dialog, p.ROLE_PUSH_BUTTON) if r.showing(a)}
    missing = [name for role, names in ((p.ROLE_LABEL, labels), (p.ROLE_PUSH_BUTTON, buttons))
               for name in names if (role, name) not in shown]
    check(not missing, f"the save dialog lacks {missing}; it shows {sorted(n for _, n in shown)}")
    r.press(r.one(dialog, p.ROLE_PUSH_BUTTON, buttons[1]), "Press")
    r.gone(dialog, "the save dialog")
    return right


def session(app, out, locale):
    out = Path(out)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               LANG=locale, LC_ALL=locale)
    with open(out / "suvelar.log", "wb") as log:
        process = subprocess.Popen([app], env=env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
    reader = None
    try:
        reader = Reader(process, out)
        reader.language = locale.split("_")[0] if "_" in locale else "C"
        right = walk_the_quiz(reader)
        print(f"passed: menu, prompts, messages, 18 questions and the results read through "
              f"AT-SPI; {right} of 18 right")
        return 0
    except Failure as failure:
        return report_failure(failure, out, "suvelar.log")
    finally:
        if reader:
            reader.close()
        stop(process)


if __name__ == "__main__":
    sys.exit(main_of(__doc__, session, outer, 3, (2, 3)))
