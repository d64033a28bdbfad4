#pragma once
// The class as a workbook to keep: sheets "Ученики", "Вопросы" and "Классы", written with
// libxlsxwriter. Numbers go in as numbers and times as dates; every text goes in as a text,
// so a name that starts like a formula stays a name.
#include "Analysis.h"

// The .xlsx file's bytes, or empty with the reason in error.
QByteArray WorkbookXlsx(const ClassAnalysis& analysis, QString* error);

// The columns of the sheet "Ученики".
QStringList WorkbookPupilColumns();
