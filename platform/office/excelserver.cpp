// The Excel server: one reader per workbook format behind a small Workbook
// interface. OOXML and OpenDocument sheets are read whole, one at a time, into
// a map of displayed texts; FreeXL answers .xls cells directly.
#include "platform/office/excelserver.h"

#include "platform/office/biffrecords.h"
#include "platform/office/cellformat.h"
#include "platform/office/officeerror.h"
#include "platform/office/package.h"
#include "platform/office/sniff.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <freexl.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace kv {

namespace {

// These are the largest row and column of an OOXML sheet. CellAddress::parse rejects anything past
// them, and the readers drop it.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The most non-empty cells kept for one sheet; a sheet that repeats a value
// over more (only an OpenDocument row or column repeat can) keeps the first.
constexpr size_t kMaxCellsPerSheet = 4'000'000;

// The column always fits in the low 16 bits because kMaxColumns (16384) is below 65536, so every
// valid pair gives a distinct key; row 2, column 3 gives 0x20003.
quint64 cellKey(int row, int column) { return (quint64(row) << 16) | quint64(column); }

// The text of an inline run of a spreadsheet string: its <t> elements, without
// phonetic guides (<rPh>).
QString runText(const pugi::xml_node& node, int depth = 0) {
    // The depth cap stops the recursion on absurdly nested runs; anything deeper is left out.
    if (depth > office::kMaxXmlDepth)
        return {};
    QString text;
    // A <t> directly under the node is taken as it stands. Other elements, such as the <r> runs,
    // are searched recursively, which is how rich text joins into one string.
    for (pugi::xml_node child : node.children()) {
        if (office::isNamed(child, "t"))
            text += QString::fromUtf8(child.text().get());
        else if (child.type() == pugi::node_element && !office::isNamed(child, "rPh"))
            text += runText(child, depth + 1);
    }
    return text;
}

// Days since the spreadsheet epoch of an ISO date and time.
std::optional<double> serialOf(const QString& iso, bool date1904) {
    // The first 19 characters cover "2003-03-12T18:00:00". If they don't parse, the first 10 are
    // tried as a date at midnight.
    QDateTime when = QDateTime::fromString(iso.left(19), Qt::ISODate);
    if (!when.isValid())
        when = QDateTime(QDate::fromString(iso.left(10), Qt::ISODate), QTime(0, 0));
    if (!when.isValid())
        return std::nullopt;
    // With the 1899-12-30 epoch, 2003-03-12 is 37692 days later. A time of 18:00 adds 64800000 /
    // 86400000 = 0.75.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = double(epoch.daysTo(when.date())) + when.time().msecsSinceStartOfDay() / 86400000.0;
    // The spreadsheet counts a 1900-02-29 that never existed. Dates before it are one day early:
    // 1900-01-01 is 2 days after the epoch and must become serial 1.
    if (!date1904 && days < 61)
        days -= 1;  // before the fictitious 1900-02-29
    return days;
}

}  // namespace

// Each reader's constructor fills names. cellText takes a 1-based row and column, already
// range-checked by RealExcelServer::cellText.
class RealExcelServer::Workbook {
public:
    virtual ~Workbook() = default;
    QStringList names;
    // REQUIRES: 0 <= sheet < names.size(); 1 <= row <= kMaxRows; 1 <= column <= kMaxColumns.
    virtual QString cellText(int sheet, int row, int column) = 0;
};

namespace {

using Cells = std::unordered_map<quint64, QString>;

// A workbook whose sheets are read into maps, keeping the last one read.
class MappedWorkbook : public RealExcelServer::Workbook {
public:
    // Only one sheet's map is held at a time, so switching back and forth between sheets reparses
    // each switch.
    QString cellText(int sheet, int row, int column) override {
        if (sheet != loaded_) {
            cells_.clear();
            // loaded_ is cleared before loadSheet so that if it throws, the next call retries
            // instead of answering the old index from an empty map.
            loaded_ = -1;
            cells_ = loadSheet(sheet);
            loaded_ = sheet;
        }
        // Empty texts are never stored, so a missing key means a blank cell.
        const auto found = cells_.find(cellKey(row, column));
        return found == cells_.end() ? QString() : found->second;
    }

protected:
    virtual Cells loadSheet(int sheet) = 0;

private:
    int loaded_ = -1;
    Cells cells_;
};

// ---- OOXML ----

class PackageWorkbook : public MappedWorkbook {
public:
    // xl/workbook.xml is used when the package declares no office document, or names a part it
    // doesn't contain.
    explicit PackageWorkbook(const QString& hostPath) : package_(hostPath) {
        QString workbook = QStringLiteral("xl/workbook.xml");
        const QStringList declared = office::relatedParts(package_, QString(), QStringLiteral("officeDocument"));
        if (!declared.isEmpty() && package_.contains(declared.first()))
            workbook = declared.first();
        pugi::xml_document doc;
        package_.readXml(workbook, doc);
        const pugi::xml_node root = doc.document_element();
        const std::string_view epoch = office::attributeNamed(office::childNamed(root, "workbookPr"), "date1904");
        // The attribute is a boolean that may be written as "1" or "true"; anything else means the
        // 1900 system.
        date1904_ = epoch == "1" || epoch == "true";
        for (pugi::xml_node sheet : office::childNamed(root, "sheets").children()) {
            if (!office::isNamed(sheet, "sheet"))
                continue;
            // A sheet's part is found through its relationship id. Chart, dialog and macro sheets
            // are skipped, so that names and parts_ stay parallel and a sheet index counts
            // worksheets only.
            const QString part = office::relatedPart(package_, workbook,
                                                     QString::fromUtf8(office::relationshipIdOf(sheet)));
            if (part.contains(QLatin1String("chartsheets/")) || part.contains(QLatin1String("dialogsheets/")) ||
                part.contains(QLatin1String("macrosheets/")))
                continue;
            names.append(QString::fromUtf8(office::attributeNamed(sheet, "name")));
            parts_.append(part);
        }
        // Some writers declare string and style parts they leave out; the
        // workbook reads as if they were empty.
        for (const QString& part : office::relatedParts(package_, workbook, QStringLiteral("sharedStrings")))
            if (package_.contains(part))
                readSharedStrings(part);
        // Without a styles part xfFormats_ stays empty, and formatOf gives General for every cell.
        for (const QString& part : office::relatedParts(package_, workbook, QStringLiteral("styles")))
            if (package_.contains(part))
                readStyles(part);
    }

protected:
    // A row without a positive r follows the previous one. Reading stops at the first row past
    // kMaxRows.
    Cells loadSheet(int sheet) override {
        pugi::xml_document doc;
        package_.readXml(parts_[sheet], doc);
        Cells cells;
        int row = 0;
        for (pugi::xml_node r : office::childNamed(doc.document_element(), "sheetData").children()) {
            if (!office::isNamed(r, "row"))
                continue;
            const int number = std::atoi(office::attributeNamed(r, "r"));
            row = number > 0 ? number : row + 1;
            if (row > kMaxRows)
                break;
            int column = 0;
            for (pugi::xml_node c : r.children()) {
                if (!office::isNamed(c, "c"))
                    continue;
                const QString ref = QString::fromUtf8(office::attributeNamed(c, "r"));
                // A cell without r takes the column after the previous cell. A column outside the
                // limits, including the 0 that columnOf gives for an overlong reference, is
                // skipped.
                column = ref.isEmpty() ? column + 1 : columnOf(ref, column + 1);
                if (column < 1 || column > kMaxColumns)
                    continue;
                QString text = displayedText(c);
                // After kMaxCellsPerSheet stored texts, further cells are dropped.
                if (!text.isEmpty() && cells.size() < kMaxCellsPerSheet)
                    cells[cellKey(row, column)] = std::move(text);
            }
        }
        return cells;
    }

private:
    // Only the leading letters count: "C17" gives 3. A reference with no letters gives the
    // fallback, and one past XFD gives 0.
    static int columnOf(const QString& ref, int fallback) {
        int column = 0;
        for (QChar ch : ref) {
            if (!ch.isLetter())
                break;
            column = column * 26 + (ch.toUpper().unicode() - 'A' + 1);
            if (column > kMaxColumns)
                return 0;
        }
        return column > 0 ? column : fallback;
    }

    // Inline strings are checked before <v>, since they carry none. Any other cell without <v>
    // (H2) is blank. Shared-string, formula-string and error cells return stored text, and
    // booleans accept "1" or "true". All remaining cells are numbers or ISO dates shown under the
    // cell's style.
    QString displayedText(const pugi::xml_node& c) const {
        const std::string_view type = office::attributeNamed(c, "t");
        const pugi::xml_node valueNode = office::childNamed(c, "v");
        const QString value = QString::fromUtf8(valueNode.text().get());
        if (type == "inlineStr")
            return runText(office::childNamed(c, "is"));
        if (!valueNode)
            return {};
        if (type == "s") {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            return ok && index >= 0 && index < sharedStrings_.size() ? sharedStrings_[index] : unreadableCellText();
        }
        if (type == "str" || type == "e")
            return value;
        if (type == "b")
            return value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0
                       ? QStringLiteral("TRUE")
                       : QStringLiteral("FALSE");
        // A missing s attribute reads as 0, so such a cell takes style 0.
        const QString format = formatOf(std::atoi(office::attributeNamed(c, "s")));
        if (type == "d") {
            const std::optional<double> serial = serialOf(value, date1904_);
            if (!serial)
                return unreadableCellText();
            // A date cell styled General gets a date-and-time code. Its serial and its rendering
            // use the same date1904_, so the epoch choice cancels out.
            return office::formatNumber(*serial, format == u"General" ? QStringLiteral("m/d/yyyy h:mm") : format,
                                        date1904_);
        }
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok)
            return unreadableCellText();
        return office::formatNumber(number, format, date1904_);
    }

    // The cell's s indexes cellXfs, whose numFmtId is looked up first among the workbook's custom
    // codes, then among the built-in ones. An unknown style or id falls back to General.
    QString formatOf(int style) const {
        if (style < 0 || style >= xfFormats_.size())
            return QStringLiteral("General");
        const int id = xfFormats_[style];
        const QString custom = customFormats_.value(id);
        if (!custom.isEmpty())
            return custom;
        const QString builtin = office::builtinNumberFormat(id);
        return builtin.isEmpty() ? QStringLiteral("General") : builtin;
    }

    // A t='s' cell's value counts si elements in document order, which is the order they are
    // appended here.
    void readSharedStrings(const QString& part) {
        pugi::xml_document doc;
        package_.readXml(part, doc);
        for (pugi::xml_node si : doc.document_element().children())
            if (office::isNamed(si, "si"))
                sharedStrings_.append(runText(si));
    }

    // A custom code overrides a built-in one of the same id, because custom codes are checked
    // first in formatOf.
    void readStyles(const QString& part) {
        pugi::xml_document doc;
        package_.readXml(part, doc);
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node format : office::childNamed(root, "numFmts").children())
            if (office::isNamed(format, "numFmt"))
                customFormats_.insert(std::atoi(office::attributeNamed(format, "numFmtId")),
                                      QString::fromUtf8(office::attributeNamed(format, "formatCode")));
        for (pugi::xml_node xf : office::childNamed(root, "cellXfs").children())
            if (office::isNamed(xf, "xf"))
                xfFormats_.append(std::atoi(office::attributeNamed(xf, "numFmtId")));
    }

    // The package stays open for the object's lifetime, because each sheet part is read only on
    // first use.
    office::ZipPackage package_;
    QStringList parts_;
    QStringList sharedStrings_;
    QList<int> xfFormats_;
    QHash<int, QString> customFormats_;
    bool date1904_ = false;
};

// ---- OpenDocument ----

class OpenDocumentWorkbook : public MappedWorkbook {
public:
    // The package is closed when the constructor returns. content.xml is parsed once into
    // content_, and every later sheet load walks that tree through the nodes kept in tables_.
    explicit OpenDocumentWorkbook(const QString& hostPath) {
        office::ZipPackage package(hostPath);
        package.readXml(QStringLiteral("content.xml"), content_);
        const pugi::xml_node spreadsheet = office::findDescendant(content_, "spreadsheet");
        if (!spreadsheet)
            throw UnreadableDocument(hostPath, QStringLiteral("the document holds no spreadsheet"));
        for (pugi::xml_node table : spreadsheet.children()) {
            if (!office::isNamed(table, "table"))
                continue;
            names.append(QString::fromUtf8(office::attributeNamed(table, "name")));
            tables_.push_back(table);
        }
    }

protected:
    // Numbering starts at row 1 and is carried through nested row groups by reference.
    Cells loadSheet(int sheet) override {
        Cells cells;
        int row = 1;
        rows(tables_[size_t(sheet)], cells, row, 0);
        return cells;
    }

private:
    // A missing, zero or negative count reads as 1.
    static int repeatOf(const pugi::xml_node& node, const char* attribute) {
        return std::max(1, std::atoi(office::attributeNamed(node, attribute)));
    }

    void rows(const pugi::xml_node& node, Cells& cells, int& row, int depth) {
        if (depth > office::kMaxXmlDepth)
            return;
        for (pugi::xml_node child : node.children()) {
            if (row > kMaxRows)
                return;
            if (office::isNamed(child, "table-row")) {
                // The repeat is clipped to the rows left: at row 1048570 a repeat of 100 covers
                // only 7 rows.
                const int repeat = std::min(repeatOf(child, "number-rows-repeated"), kMaxRows - row + 1);
                int column = 1;
                for (pugi::xml_node cell : child.children()) {
                    if (!office::isNamed(cell, "table-cell") && !office::isNamed(cell, "covered-table-cell"))
                        continue;
                    const int across = std::min(repeatOf(cell, "number-columns-repeated"),
                                                std::max(0, kMaxColumns - column + 1));
                    // The text is computed once and copied into every repeated position. An empty
                    // cell copies nothing, so a blank row repeated a million times stores nothing.
                    const QString text = displayedText(cell);
                    for (int r = 0; !text.isEmpty() && r < repeat; ++r)
                        for (int c = 0; c < across && cells.size() < kMaxCellsPerSheet; ++c)
                            cells[cellKey(row + r, column + c)] = text;
                    column += across;
                    if (column > kMaxColumns)
                        break;
                }
                // The row advances by the full repeat even when the row has no cells.
                row += repeat;
            } else if (office::isNamed(child, "table-header-rows") || office::isNamed(child, "table-rows") ||
                       office::isNamed(child, "table-row-group")) {
                // Header rows and row groups hold rows of their own, which continue the same
                // numbering.
                rows(child, cells, row, depth + 1);
            }
        }
    }

    // The cell's paragraphs as the spreadsheet saved them for display; a value
    // without them (written by some tools) in the General format.
    static QString displayedText(const pugi::xml_node& cell) {
        // The saved display paragraphs win and are joined by newlines. Only a cell without them
        // falls back to its typed value.
        QStringList paragraphs;
        for (pugi::xml_node p : cell.children())
            if (office::isNamed(p, "p"))
                paragraphs.append(inlineText(p, 0));
        if (!paragraphs.isEmpty())
            return paragraphs.join(u'\n');
        const std::string_view type = office::attributeNamed(cell, "value-type");
        if (type == "float" || type == "currency" || type == "percentage") {
            bool ok = false;
            const double value = QString::fromUtf8(office::attributeNamed(cell, "value")).toDouble(&ok);
            if (!ok)
                return unreadableCellText();
            // A percentage is stored as a fraction: 0.125 shows as 12.5%.
            return type == "percentage" ? office::formatGeneral(value * 100) + u'%' : office::formatGeneral(value);
        }
        if (type == "boolean")
            return std::string_view(office::attributeNamed(cell, "boolean-value")) == "true" ? QStringLiteral("TRUE")
                                                                                            : QStringLiteral("FALSE");
        if (type == "date") {
            const std::optional<double> serial =
                serialOf(QString::fromUtf8(office::attributeNamed(cell, "date-value")), false);
            return serial ? office::formatNumber(*serial, QStringLiteral("m/d/yyyy")) : unreadableCellText();
        }
        // String and other value types without paragraphs show as blank.
        return {};
    }

    // Text and CDATA are taken as they stand. <s c='3'> gives three spaces; the count is clamped
    // to 1..1000, so a missing c gives one. Annotation elements are skipped, and other elements
    // such as spans are searched recursively.
    static QString inlineText(const pugi::xml_node& node, int depth) {
        if (depth > office::kMaxXmlDepth)
            return {};
        QString text;
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                text += QString::fromUtf8(child.value());
            else if (office::isNamed(child, "s"))
                text += QString(std::clamp(std::atoi(office::attributeNamed(child, "c")), 1, 1000), u' ');
            else if (office::isNamed(child, "tab"))
                text += u'\t';
            else if (office::isNamed(child, "line-break"))
                text += u'\n';
            else if (child.type() == pugi::node_element && !office::isNamed(child, "annotation"))
                text += inlineText(child, depth + 1);
        }
        return text;
    }

    // content_ owns the tree that the nodes in tables_ point into, so it must live as long as they
    // do.
    pugi::xml_document content_;
    std::vector<pugi::xml_node> tables_;
};

// ---- Excel binary: FreeXL for sheets and strings, our record walk for numbers ----

class BinaryWorkbook : public RealExcelServer::Workbook {
public:
    explicit BinaryWorkbook(const QString& hostPath) : path_(hostPath), records_(hostPath) {
        // The path is passed to FreeXL in the local 8-bit file name encoding.
        const int opened = freexl_open(QFile::encodeName(hostPath).constData(), &handle_);
        if (opened != FREEXL_OK) {
            // A handle that FreeXL left behind after a failed open is closed here, because the
            // destructor never runs when a constructor throws.
            if (handle_)
                freexl_close(handle_);
            handle_ = nullptr;
            throw UnreadableDocument(hostPath, QStringLiteral("not a readable Excel workbook (FreeXL error %1)").arg(opened));
        }
        unsigned int info = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
            fail(QStringLiteral("the workbook is password-protected"));
        unsigned int count = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            fail(QStringLiteral("its sheets cannot be listed"));
        // FreeXL takes an unsigned short sheet index, so at most 65535 names are read.
        for (unsigned int i = 0; i < count && i < 65535; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK)
                fail(QStringLiteral("a sheet name cannot be read"));
            names.append(QString::fromUtf8(name ? name : ""));
        }
    }
    ~BinaryWorkbook() override {
        if (handle_)
            freexl_close(handle_);
    }

    // On a sheet change, FreeXL selects the sheet and reports its dimensions, and the record walk
    // supplies the sheet's number cells. Cells found in the record walk are formatted under their
    // own xf. Only the remaining cells are asked of FreeXL.
    QString cellText(int sheet, int row, int column) override {
        if (sheet != selected_) {
            if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(sheet)) != FREEXL_OK ||
                freexl_worksheet_dimensions(handle_, &rows_, &columns_) != FREEXL_OK)
                throw UnreadableDocument(path_, QStringLiteral("the sheet %1 cannot be read").arg(names.value(sheet)));
            // selected_ is cleared first so that if records_.cells throws, the next call selects
            // the sheet again.
            selected_ = -1;
            numbers_ = records_.cells(names.value(sheet));
            selected_ = sheet;
        }
        if (const auto found = numbers_.find(cellKey(row, column)); found != numbers_.end())
            return shown(found->second);
        // rows_ and columns_ are counts, so the 1-based row 10 is the last one in a 10-row sheet;
        // FreeXL's indexes are 0-based, hence row - 1.
        if (unsigned(row) > rows_ || unsigned(column) > columns_)
            return {};
        FreeXL_CellValue value;
        if (freexl_get_cell_value(handle_, unsigned(row - 1), static_cast<unsigned short>(column - 1), &value) != FREEXL_OK)
            return unreadableCellText();
        // Values from FreeXL carry no format, so integers show as digits and doubles in General.
        switch (value.type) {
        case FREEXL_CELL_INT:
            return QString::number(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return office::formatGeneral(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return QString::fromUtf8(value.value.text_value ? value.value.text_value : "");
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return dateText(value.type, QString::fromUtf8(value.value.text_value ? value.value.text_value : ""));
        case FREEXL_CELL_NULL:
            return {};
        default:
            return unreadableCellText();
        }
    }

private:
    // The handle is closed here because an exception thrown from the constructor skips the
    // destructor.
    [[noreturn]] void fail(const QString& reason) {
        freexl_close(handle_);
        handle_ = nullptr;
        throw UnreadableDocument(path_, reason);
    }

    // A number is shown under its xf's format code and in the workbook's own date system.
    QString shown(const office::BiffCell& cell) const {
        switch (cell.kind) {
        case office::BiffCell::Kind::Number:
            return office::formatNumber(cell.number, records_.formatOfXf(cell.xf), records_.date1904());
        case office::BiffCell::Kind::Boolean:
            return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case office::BiffCell::Kind::Text:
        case office::BiffCell::Kind::Error:
            return cell.text;
        }
        return unreadableCellText();
    }

    // FreeXL gives dates and times as ISO text; where the records gave no
    // number for the cell they are shown in the default date and time formats.
    static QString dateText(int type, const QString& iso) {
        // The leading zero of the hour is dropped: "06:00:00" shows as 6:00:00.
        if (type == FREEXL_CELL_TIME) {
            const QTime time = QTime::fromString(iso, QStringLiteral("HH:mm:ss"));
            return time.isValid() ? time.toString(QStringLiteral("H:mm:ss")) : unreadableCellText();
        }
        const std::optional<double> serial = serialOf(iso, false);
        if (!serial)
            return unreadableCellText();
        // Plain dates show without a time. Date-times show the time too, as hours and minutes.
        return office::formatNumber(*serial, type == FREEXL_CELL_DATE ? QStringLiteral("m/d/yyyy")
                                                                      : QStringLiteral("m/d/yyyy h:mm"));
    }

    QString path_;
    // This is null once fail has closed it; the destructor checks for that.
    const void* handle_ = nullptr;
    // Read first: its walk checks the records before FreeXL reads them.
    office::BiffRecords records_;
    std::unordered_map<quint64, office::BiffCell> numbers_;  // of the selected sheet
    // -1 means no sheet is selected in FreeXL yet.
    int selected_ = -1;
    // These are the dimensions of the selected sheet, bounding the cells FreeXL is asked for.
    unsigned int rows_ = 0;
    unsigned short columns_ = 0;
};

}  // namespace

// Surrounding spaces are allowed, then 1–3 letters and 1–7 digits. No match leaves row and column
// at 0, so the range check throws for such an address. "XFE1" matches, but its column 16385 fails
// that check.
CellAddress CellAddress::parse(const QString& address) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*([A-Za-z]{1,3})([0-9]{1,7})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(address);
    CellAddress cell;
    if (match.hasMatch()) {
        for (QChar ch : match.captured(1))
            cell.column = cell.column * 26 + (ch.toUpper().unicode() - 'A' + 1);
        cell.row = match.captured(2).toInt();
    }
    if (cell.row < 1 || cell.row > kMaxRows || cell.column < 1 || cell.column > kMaxColumns)
        throw Error(QStringLiteral("Not a cell address: %1").arg(address));
    return cell;
}

// The defaults are defined here, where Workbook is a complete type, so the unique_ptr can destroy
// it.
RealExcelServer::RealExcelServer() = default;
RealExcelServer::~RealExcelServer() = default;

// The previous workbook is closed first, so a failed open leaves none open. A reader's constructor
// may throw UnreadableDocument, and workbook_ then stays empty.
void RealExcelServer::openWorkbook(const QString& hostPath) {
    closeWorkbook();
    if (!QFileInfo(hostPath).isFile())
        throw UnreadableDocument(hostPath, QStringLiteral("the file does not exist"));
    // The reader is chosen from what sniffDocument reports for the file's content.
    switch (sniffDocument(hostPath)) {
    case DocumentFormat::ExcelBinary:
        workbook_ = std::make_unique<BinaryWorkbook>(hostPath);
        break;
    case DocumentFormat::WorkbookPackage:
        workbook_ = std::make_unique<PackageWorkbook>(hostPath);
        break;
    case DocumentFormat::OpenDocumentSheet:
        workbook_ = std::make_unique<OpenDocumentWorkbook>(hostPath);
        break;
    case DocumentFormat::Empty:
        throw UnreadableDocument(hostPath, QStringLiteral("the file is empty"));
    case DocumentFormat::EncryptedPackage:
        throw UnreadableDocument(hostPath, QStringLiteral("the workbook is password-protected"));
    default:
        throw UnreadableDocument(hostPath, QStringLiteral("not a workbook"));
    }
}

// This throws when no workbook is open.
QStringList RealExcelServer::worksheetNames() const {
    if (!workbook_)
        throw Error(QStringLiteral("No workbook is open"));
    return workbook_->names;
}

// The sheet index is checked before the address. A bad address throws from CellAddress::parse.
QString RealExcelServer::cellText(int sheet, const QString& address) {
    if (!workbook_ || sheet < 0 || sheet >= workbook_->names.size())
        throw Error(QStringLiteral("No worksheet %1 is open").arg(sheet));
    const CellAddress cell = CellAddress::parse(address);
    return workbook_->cellText(sheet, cell.row, cell.column);
}

// Resetting destroys the reader, which frees its parsed content or FreeXL handle.
void RealExcelServer::closeWorkbook() { workbook_.reset(); }

}  // namespace kv
