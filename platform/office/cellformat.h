// The text a number shows under a spreadsheet number format, as the cell
// displays it. The format codes are the workbook's own ("#,##0.00",
// "m/d/yyyy", "0%", "[h]:mm"). Covered: General, digit placeholders (0 # ?),
// thousands separators and scaling commas, percent, scientific notation,
// fractions, currency and locale brackets, literal text, sections for
// positive, negative and zero values with conditions, dates and times with
// English month and day names, elapsed times and fractions of a second.
// Not covered: column widths (a value wider than its column shows in full
// rather than as "###"), colours, fill characters (left out) and locale-
// specific digits or calendars.
#pragma once

#include <QString>

namespace kv::office {

// The format code of a built-in number format id of an OOXML workbook (0 is
// General); empty for an id that has no fixed code.
QString builtinNumberFormat(int id);

// The text `value` shows under `code`. Dates count days from 1900-01-00 as
// spreadsheets do (day 60 is the fictitious 1900-02-29), or from 1904-01-01
// when `date1904`. A date outside the years 1900 to 9999 shows as "#######".
QString formatNumber(double value, const QString& code, bool date1904 = false);

// The General format alone: up to eleven characters, as a default-width
// column shows them ("0.333333333", "1.23457E+11").
QString formatGeneral(double value);

}  // namespace kv::office
