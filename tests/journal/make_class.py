"""A class of N pupils as the quiz writes their files, for the report's and the workbook's
page tests: names long enough to wrap, several classes when N is large, some files after the
lesson, a class list that misses some pupils and names some who handed nothing in, and two
questions most pupils get wrong.

Usage: make_class.py GOLDEN_FILE N CLASS_DIR ROSTER_FILE NAMES_FILE [LONG]

With LONG, pupil number LONG (from 1) has a first name of 400 words, as a damaged or hand-edited
file can.

Writes the results files (Windows-1251, CR LF, each with its own time), the class list, and
NAMES_FILE: a line a pupil, "surname first name<TAB>file time" (the time "-" for a pupil who
handed nothing in), for the checks."""
import datetime
import os
import random
import sys

golden, count, folder, roster_path, names_path = sys.argv[1], int(sys.argv[2]), *sys.argv[3:6]
long_one = int(sys.argv[6]) - 1 if len(sys.argv) > 6 else None
random.seed(count)

MALE = ["Алексеев", "Борисов", "Васильев", "Григорьев", "Дмитриев", "Егоров", "Жуков",
        "Захаров", "Ильин", "Кузнецов", "Лебедев", "Морозов", "Никитин", "Орлов", "Павлов",
        "Романов", "Семёнов", "Тихонов", "Фёдоров", "Христофоров-Преображенский"]
MALE_FIRST = ["Александр", "Михаил", "Максимилиан", "Иван", "Даниил", "Кирилл", "Тимофей",
              "Святослав", "Егор", "Никита"]
FEMALE_FIRST = ["Анастасия", "Мария", "Дарья", "Елизавета", "Виктория", "Полина", "Ксения",
                "Варвара", "Алиса", "Ульяна"]
PATRONYMIC = ["Александрович", "Константинович", "Владимирович", "Сергеевич", "Вячеславович"]


def feminine(surname):
    surname = surname.replace("ов-", "ова-")
    if surname.endswith("ский"):
        return surname.removesuffix("ий") + "ая"
    return surname + "а"


def feminine_patronymic(patronymic):
    return patronymic.removesuffix("ич") + "на"


# The quiz's own file: its lines, with the key in the third column of each question's row.
lines = open(golden, "rb").read().decode("cp1251").split("\r\n")
rows = lines[5:23]
keys = [row.split("|")[3].strip() for row in rows]
# Most get a question right; questions 5 and 12 only every sixth pupil, so they are the
# hardest, equally.
HARD = (4, 11)

classes = ["7А"] if count <= 40 else ["7А", "7Б", "9В", "11 Б"]
days = [datetime.date(2026, 12, 16)] if count <= 40 else [
    datetime.date(2026, 12, 14), datetime.date(2026, 12, 15), datetime.date(2026, 12, 16)]
os.makedirs(folder, exist_ok=True)
roster = []
names = []
for i in range(count):
    female = i % 2 == 1
    surname = MALE[(i // 2) % len(MALE)]
    first = (FEMALE_FIRST if female else MALE_FIRST)[(i // 40) % 10]
    patronymic = PATRONYMIC[(i // 2) % len(PATRONYMIC)]
    if female:
        surname, patronymic = feminine(surname), feminine_patronymic(patronymic)
    if i == long_one:
        first = " ".join(["Оченьдлинноеимя"] * 400)
    name = f"{surname} {first} {patronymic}"
    school_class = classes[i % len(classes)]
    right = [i % 6 == 0 if k in HARD else random.random() < 0.85 for k in range(18)]
    answers = [keys[k] if right[k] else str(int(keys[k]) % 4 + 1) for k in range(18)]
    correct = sum(right)
    text = [f"{name} {school_class} класс", ""] + lines[2:5]
    for k, row in enumerate(rows):
        cells = row.split("|")
        cells[2] = cells[2].replace(cells[2].strip(), answers[k])
        text.append("|".join(cells))
    text += [lines[23], f" Процент выполнения {round(correct / 18 * 100)}%"]
    path = os.path.join(folder, f"pupil-{i + 1:03}.txt")
    with open(path, "wb") as out:
        out.write(("\r\n".join(text) + "\r\n").encode("cp1251"))
    # Each pupil 13 seconds after the one before; every seventh an hour later, after the
    # lesson (which ends at 10:45).
    day = days[i % len(days)]
    stamp = datetime.datetime(day.year, day.month, day.day, 10) + datetime.timedelta(
        seconds=i * 13 + (3600 if i % 7 == 3 else 0))
    os.utime(path, (stamp.timestamp(), stamp.timestamp()))
    # Every eleventh pupil is not on the class list.
    if i % 11 != 5:
        roster.append(f"{name};{school_class}")
    names.append(f"{surname} {first.split()[0]}\t{stamp:%Y-%m-%d %H:%M:%S}")
# Two on the list who handed nothing in.
for missing in ("Яковлев Ярослав Ярославович", "Юдина Юлия Юрьевна"):
    roster.append(f"{missing};{classes[-1]}")
    names.append(" ".join(missing.split()[:2]) + "\t-")
with open(roster_path, "wb") as out:
    out.write(("\r\n".join(roster) + "\r\n").encode("cp1251"))
with open(names_path, "w", encoding="utf-8") as out:
    out.write("\n".join(names) + "\n")
