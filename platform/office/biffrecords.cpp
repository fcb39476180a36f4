// A walk over the records of an Excel binary workbook: each record is a type,
// a length and a body. The globals give format codes (FORMAT), format records
// (XF), the date system (DATEMODE) and where each sheet starts (BOUNDSHEET);
// each sheet's records give its numbers (NUMBER, RK, MULRK), booleans and
// errors (BOOLERR) and formula results (FORMULA, then STRING for text).
#include "platform/office/biffrecords.h"

#include "platform/office/cellformat.h"
#include "platform/office/excelserver.h"
#include "platform/office/officeerror.h"
#include "platform/office/package.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace kv::office {
namespace {

using kv::unreadableCellText;

// Record types the walk reads; every other type is skipped. BOF and EOF bracket the globals and
// each sheet, and nested pairs bracket embedded charts.
enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kXf = 0x00E0,
    kNumber = 0x0203,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// A record header: body is the stream offset just past the 2-byte type and 2-byte length, and
// length counts body bytes only.
struct Record {
    quint16 type = 0;
    qsizetype body = 0;
    qsizetype length = 0;
};

// Row and column are each stored plus one, so no cell gets key 0, which cells() uses to mean no
// pending STRING. Row 0, column 2 gives (1 << 16) | 3 = 65539.
quint64 keyOf(int row0, int column0) { return (quint64(row0 + 1) << 16) | quint64(column0 + 1); }

// If bit 1 is set, the upper 30 bits are a signed integer, taken by an arithmetic shift. Otherwise
// they are the top bits of a double whose low 34 bits are zero. If bit 0 is set, the value is
// divided by 100. Example: 0x192 has bit 1 set and bit 0 clear, and 0x192 >> 2 is 100.
double rkValue(quint32 rk) {
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
}

// Any code not listed gives unreadableCellText().
QString errorName(quint8 code) {
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return unreadableCellText();
    }
}

}  // namespace

namespace {

// Bounds-checked little-endian reads over the stream; any read outside it throws through fail().
// It keeps references, so it must not outlive the stream or path it was given.
class Reader {
public:
    Reader(const QByteArray& stream, const QString& path) : s_(stream), path_(path) {}

    [[noreturn]] void fail() const { throw UnreadableDocument(path_, QStringLiteral("its records are damaged")); }

    // Checks that both the 4-byte header and the body lie inside the stream. A record ending
    // exactly at the stream's end is accepted.
    Record at(qsizetype offset) const {
        if (offset < 0 || offset + 4 > s_.size())
            fail();
        Record r;
        r.type = u16(offset);
        r.length = u16(offset + 2);
        r.body = offset + 4;
        if (r.body + r.length > s_.size())
            fail();
        return r;
    }
    quint16 u16(qsizetype at) const {
        if (at < 0 || at + 2 > s_.size())
            fail();
        return qFromLittleEndian<quint16>(s_.constData() + at);
    }
    quint32 u32(qsizetype at) const {
        if (at < 0 || at + 4 > s_.size())
            fail();
        return qFromLittleEndian<quint32>(s_.constData() + at);
    }
    double f64(qsizetype at) const {
        if (at < 0 || at + 8 > s_.size())
            fail();
        double value;
        std::memcpy(&value, s_.constData() + at, sizeof value);
        return value;
    }
    quint8 u8(qsizetype at) const {
        if (at < 0 || at >= s_.size())
            fail();
        return quint8(s_[at]);
    }

    // A BIFF8 string of `count` characters at `at` whose option byte is at
    // `at - 1`: 8-bit (the low bytes of UTF-16) or UTF-16; BIFF5 strings are
    // bytes in the workbook's code page.
    QString string(qsizetype at, qsizetype count, bool biff8, qsizetype end) const {
        // BIFF5 has no option byte, so count is a byte count.
        if (!biff8) {
            const qsizetype n = std::min(count, end - at);
            QStringDecoder decoder("windows-1252");
            return n > 0 ? decoder(s_.mid(at, n)) : QString();
        }
        // Bit 0 of the option byte selects UTF-16.
        const bool wide = u8(at - 1) & 0x01;
        if (wide) {
            // The count is clipped to what fits before end, so an oversized count gives a shorter
            // string, not a failure.
            const qsizetype n = std::min(count, (end - at) / 2);
            return n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(s_.constData() + at), n) : QString();
        }
        const qsizetype n = std::min(count, end - at);
        return n > 0 ? QString::fromLatin1(s_.constData() + at, n) : QString();
    }

private:
    const QByteArray& s_;
    const QString& path_;
};

}  // namespace

// Opens the Workbook stream, or Book when there is none, and requires a leading BOF. A version
// word of 0x0600 means BIFF8; any other value is read as BIFF5.
BiffRecords::BiffRecords(const QString& hostPath) : path_(hostPath) {
    const Ole2File file(hostPath);
    stream_ = file.hasStream("Workbook") ? file.readStream("Workbook") : file.readStream("Book");
    const Reader read(stream_, path_);
    const Record bof = read.at(0);
    if (bof.type != kBof || bof.length < 4)
        read.fail();
    biff8_ = read.u16(bof.body) == 0x0600;
    // Every record must lie inside the stream and keep to the format's size
    // limit: FreeXL reads records without checking either.
    const qsizetype maxRecord = biff8_ ? 8224 : 2080;
    // Checks every header up front. A tail shorter than four bytes ends this loop without failing.
    for (qsizetype at = 0; at + 4 <= stream_.size();) {
        const Record r = read.at(at);
        if (r.length > maxRecord)
            read.fail();
        at = r.body + r.length;
    }
    // Reads only the globals; at is advanced before the switch so the EOF check can simply break.
    for (qsizetype at = 0; at < stream_.size();) {
        const Record r = read.at(at);
        at = r.body + r.length;
        const qsizetype end = r.body + r.length;
        switch (r.type) {
        case kDateMode:
            // A value of 1 selects the 1904 date system; a short body leaves the 1900 system.
            date1904_ = r.length >= 2 && read.u16(r.body) == 1;
            break;
        case kFormat:
            // The first word is the format index. BIFF8 gives a 16-bit character count at +2 and
            // the option byte at +4; BIFF5 gives a count byte at +2. A repeated index replaces the
            // earlier code.
            if (biff8_ && r.length >= 5)
                formats_.insert(read.u16(r.body), read.string(r.body + 5, read.u16(r.body + 2), true, end));
            else if (!biff8_ && r.length >= 3)
                formats_.insert(read.u16(r.body), read.string(r.body + 3, read.u8(r.body + 2), false, end));
            break;
        case kXf:
            // XF records are numbered by their order, so the list index is the XF index that cells
            // carry.
            if (r.length >= 4)
                xfFormats_.append(read.u16(r.body + 2));
            break;
        case kBoundSheet:
            // Worksheets only (type 0); charts and macro sheets have no cells to show.
            if (r.length >= 8 && read.u8(r.body + 5) == 0) {
                // After the 32-bit offset come a visibility byte, a type byte and a length byte,
                // and BIFF8 adds an option byte. A repeated sheet name keeps the later offset.
                const qsizetype nameAt = r.body + (biff8_ ? 8 : 7);
                sheetOffsets_.insert(read.string(nameAt, read.u8(r.body + 6), biff8_, end), read.u32(r.body));
            }
            break;
        default:
            break;
        }
        if (r.type == kEof)
            break;  // the end of the globals
    }
}

// Order of lookup: the workbook's FORMAT code, then builtinNumberFormat(id), then General. An XF
// index outside the list also gives General.
QString BiffRecords::formatOfXf(int xf) const {
    if (xf < 0 || xf >= xfFormats_.size())
        return QStringLiteral("General");
    const int id = xfFormats_[xf];
    QString code = formats_.value(id);
    if (code.isEmpty())
        code = builtinNumberFormat(id);
    return code.isEmpty() ? QStringLiteral("General") : code;
}

// An unknown sheet name gives an empty map. A later record for the same cell replaces the earlier
// one.
std::unordered_map<quint64, BiffCell> BiffRecords::cells(const QString& name) const {
    std::unordered_map<quint64, BiffCell> cells;
    const auto found = sheetOffsets_.constFind(name);
    if (found == sheetOffsets_.constEnd())
        return cells;
    const Reader read(stream_, path_);
    const Record bof = read.at(*found);
    if (bof.type != kBof)
        read.fail();
    quint64 pendingString = 0;  // the formula cell whose text result the next STRING record holds
    int depth = 0;              // nested substreams (charts embedded in the sheet)
    for (qsizetype at = *found; at < stream_.size();) {
        const Record r = read.at(at);
        at = r.body + r.length;
        // The sheet's own BOF makes depth 1, and only depth-1 records are its cells. The EOF that
        // returns depth to 0 ends the sheet.
        if (r.type == kBof) {
            ++depth;
            continue;
        }
        if (r.type == kEof) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        const qsizetype b = r.body;
        switch (r.type) {
        case kNumber:
            // Row, column and XF come first, then the double at +6.
            if (r.length >= 14)
                cells[keyOf(read.u16(b), read.u16(b + 2))] = {BiffCell::Kind::Number, read.f64(b + 6), {}, read.u16(b + 4)};
            break;
        case kRk:
            if (r.length >= 10)
                cells[keyOf(read.u16(b), read.u16(b + 2))] = {BiffCell::Kind::Number, rkValue(read.u32(b + 6)), {},
                                                              read.u16(b + 4)};
            break;
        case kMulRk: {
            const int row = read.u16(b);
            int column = read.u16(b + 2);
            // Entries of 6 bytes (an XF word, then an RK value) follow row and first column. A
            // final last-column word is why 2 bytes are left off. With length 12, p = b+4 passes
            // and p = b+10 fails, which gives one cell.
            for (qsizetype p = b + 4; p + 6 <= b + r.length - 2; p += 6, ++column)
                cells[keyOf(row, column)] = {BiffCell::Kind::Number, rkValue(read.u32(p + 2)), {}, read.u16(p)};
            break;
        }
        case kBoolErr:
            if (r.length >= 8) {
                const quint8 value = read.u8(b + 6);
                const quint64 key = keyOf(read.u16(b), read.u16(b + 2));
                // Byte +7 is 0 for a boolean and otherwise marks an error; byte +6 holds the value
                // or the error code.
                if (read.u8(b + 7) == 0)
                    cells[key] = {BiffCell::Kind::Boolean, double(value != 0), {}, read.u16(b + 4)};
                else
                    cells[key] = {BiffCell::Kind::Error, 0, errorName(value), read.u16(b + 4)};
            }
            break;
        case kFormula: {
            if (r.length < 14)
                break;
            const quint64 key = keyOf(read.u16(b), read.u16(b + 2));
            const int xf = read.u16(b + 4);
            // The result at +6 is a number unless its top word at +12 is 0xFFFF. In that case byte
            // +6 is the result type and byte +8 its value.
            if (read.u16(b + 12) != 0xFFFF) {
                cells[key] = {BiffCell::Kind::Number, read.f64(b + 6), {}, xf};
            } else {
                switch (read.u8(b + 6)) {
                // Type 0 means the text arrives in the next STRING record. Without one, the cell
                // stays empty text.
                case 0: pendingString = key; cells[key] = {BiffCell::Kind::Text, 0, {}, xf}; break;
                case 1: cells[key] = {BiffCell::Kind::Boolean, double(read.u8(b + 8) != 0), {}, xf}; break;
                case 2: cells[key] = {BiffCell::Kind::Error, 0, errorName(read.u8(b + 8)), xf}; break;
                default: cells[key] = {BiffCell::Kind::Text, 0, {}, xf}; break;
                }
            }
            break;
        }
        case kString:
            // Only a STRING after a text formula is used, and clearing pendingString ignores any
            // further one. BIFF8 puts an option byte after the count word, so characters start at
            // +3.
            if (pendingString != 0 && r.length >= 2) {
                const qsizetype start = b + (biff8_ ? 3 : 2);
                cells[pendingString].text = read.string(start, read.u16(b), biff8_, b + r.length);
                pendingString = 0;
            }
            break;
        default:
            break;
        }
    }
    return cells;
}

}  // namespace kv::office
