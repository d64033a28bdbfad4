#pragma once
// The class's report on A4 pages, for the printer or a PDF: a heading with the classes, the
// date and the counts, the pupils with their marks, the chart, the questions' options and the
// classes, numbered pages. Drawn in black and greys where it matters, so it reads printed
// without colour.
#include "Analysis.h"

#include <QDate>

class QPagedPaintDevice;

// Lays the report out on the device's pages and paints it; the device's page size and
// margins are set to A4 with 15 mm margins first. False when the device cannot be painted on.
bool PaintReport(QPagedPaintDevice& device, const ClassAnalysis& analysis,
                 const AnalysisSettings& settings, QDate date = QDate::currentDate());

// The report as PDF bytes (needs a GUI application, for fonts).
QByteArray ReportPdf(const ClassAnalysis& analysis, const AnalysisSettings& settings,
                     QDate date = QDate::currentDate());
