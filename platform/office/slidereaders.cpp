// Presentation readers. The packages are XML walks over slides in their
// declared order. The binary format is a stream of records (a type, a length,
// and either bytes or further records): the current edit names a persist
// directory, that leads to the document's list of slides, which carries each
// slide's placeholder text; a slide's own drawing holds its other text boxes.
#include "platform/office/slidereaders.h"

#include "platform/office/officeerror.h"

#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

namespace kv::office {
namespace {

// Paragraph lines of a text run, without blank ones.
void addParagraph(QStringList& out, const QString& text) {
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
}

// ---- OOXML ----

class PackageSlideWalker {
public:
    explicit PackageSlideWalker(SlideText& slide) : slide_(slide) {}

    void shapes(const pugi::xml_node& tree, int depth) {
        if (depth > kMaxXmlDepth)
            return;
        for (pugi::xml_node shape : tree.children()) {
            if (isNamed(shape, "sp")) {
                const std::string_view type =
                    attributeNamed(findDescendant(childNamed(shape, "nvSpPr"), "ph"), "type");
                const bool title = type == "title" || type == "ctrTitle";
                paragraphs(childNamed(shape, "txBody"), title ? slide_.titles : slide_.bodies, depth + 1);
            } else if (isNamed(shape, "graphicFrame")) {
                table(findDescendant(shape, "tbl"));
            } else if (isNamed(shape, "grpSp") || isNamed(shape, "AlternateContent") || isNamed(shape, "Choice")) {
                shapes(shape, depth + 1);
            }
        }
    }

private:
    void paragraphs(const pugi::xml_node& body, QStringList& out, int depth) {
        for (pugi::xml_node p : body.children())
            if (isNamed(p, "p"))
                addParagraph(out, runs(p, depth + 1));
    }

    static QString runs(const pugi::xml_node& node, int depth) {
        if (depth > kMaxXmlDepth)
            return {};
        QString text;
        for (pugi::xml_node child : node.children()) {
            if (isNamed(child, "t"))
                text += QString::fromUtf8(child.text().get());
            else if (isNamed(child, "br"))
                text += u'\n';
            else if (isNamed(child, "r") || isNamed(child, "fld"))
                text += runs(child, depth + 1);
        }
        return text;
    }

    void table(const pugi::xml_node& tbl) {
        for (pugi::xml_node row : tbl.children()) {
            if (!isNamed(row, "tr"))
                continue;
            QStringList cells;
            for (pugi::xml_node cell : row.children()) {
                if (!isNamed(cell, "tc"))
                    continue;
                QStringList lines;
                paragraphs(childNamed(cell, "txBody"), lines, 0);
                cells.append(lines.join(u' '));
            }
            addParagraph(slide_.bodies, cells.join(u'\t'));
        }
    }

    SlideText& slide_;
};

// ---- OpenDocument ----

class OpenDocumentSlideWalker {
public:
    explicit OpenDocumentSlideWalker(SlideText& slide) : slide_(slide) {}

    void page(const pugi::xml_node& page) {
        for (pugi::xml_node shape : page.children()) {
            if (isNamed(shape, "notes") || isNamed(shape, "forms") || isNamed(shape, "par") ||
                isNamed(shape, "seq"))
                continue;
            const std::string_view kind = attributeNamed(shape, "class");
            blocks(shape, kind == "title" ? slide_.titles : slide_.bodies, 0);
        }
    }

private:
    void blocks(const pugi::xml_node& node, QStringList& out, int depth) {
        if (depth > kMaxXmlDepth)
            return;
        if (isNamed(node, "p") || isNamed(node, "h")) {
            addParagraph(out, inlineText(node, depth + 1));
            return;
        }
        if (isNamed(node, "table-row")) {
            QStringList cells;
            for (pugi::xml_node cell : node.children()) {
                if (!isNamed(cell, "table-cell"))
                    continue;
                QStringList lines;
                blocks(cell, lines, depth + 1);
                cells.append(lines.join(u' '));
            }
            addParagraph(out, cells.join(u'\t'));
            return;
        }
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element && !isNamed(child, "annotation"))
                blocks(child, out, depth + 1);
    }

    static QString inlineText(const pugi::xml_node& node, int depth) {
        if (depth > kMaxXmlDepth)
            return {};
        QString text;
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                // Runs of white space count as one space; <text:s/> stands for the ones that count.
                static const QRegularExpression whiteSpace(QStringLiteral("[ \\t\\r\\n]+"));
                text += QString::fromUtf8(child.value()).replace(whiteSpace, QStringLiteral(" "));
            }
            else if (isNamed(child, "s"))
                text += QString(std::clamp(std::atoi(attributeNamed(child, "c")), 1, 1000), u' ');
            else if (isNamed(child, "tab"))
                text += u'\t';
            else if (isNamed(child, "line-break"))
                text += u'\n';
            else if (child.type() == pugi::node_element && !isNamed(child, "annotation"))
                text += inlineText(child, depth + 1);
        }
        return text;
    }

    SlideText& slide_;
};

// ---- PowerPoint binary ----

enum RecordType : quint16 {
    kDocument = 0x03E8,
    kSlide = 0x03EE,
    kSlidePersistAtom = 0x03F3,
    kTextHeaderAtom = 0x0F9F,
    kTextCharsAtom = 0x0FA0,
    kTextBytesAtom = 0x0FA8,
    kSlideListWithText = 0x0FF0,
    kUserEditAtom = 0x0FF5,
    kCurrentUserAtom = 0x0FF6,
    kPersistDirectoryAtom = 0x1772,
    kPlaceholderAtom = 0x0BC3,
    kShape = 0xF004,
    kTextBox = 0xF00D,
};

struct Record {
    quint16 version = 0;
    quint16 instance = 0;
    quint16 type = 0;
    qsizetype body = 0;    // offset of the body in the stream
    qsizetype length = 0;  // length of the body
    bool isContainer() const { return version == 0xF; }
};

class BinaryPresentation {
public:
    BinaryPresentation(QString path, QByteArray stream) : path_(std::move(path)), stream_(std::move(stream)) {}

    [[noreturn]] void fail(const QString& reason) const { throw UnreadableDocument(path_, reason); }

    // The record whose header starts at `offset`; fails when it does not fit in `end`.
    Record recordAt(qsizetype offset, qsizetype end) const {
        if (offset < 0 || offset + 8 > end || end > stream_.size())
            fail(QStringLiteral("a record lies outside the document"));
        const auto* bytes = reinterpret_cast<const uchar*>(stream_.constData()) + offset;
        Record r;
        const quint16 versionAndInstance = qFromLittleEndian<quint16>(bytes);
        r.version = versionAndInstance & 0xF;
        r.instance = versionAndInstance >> 4;
        r.type = qFromLittleEndian<quint16>(bytes + 2);
        const quint32 length = qFromLittleEndian<quint32>(bytes + 4);
        r.body = offset + 8;
        if (length > quint32(end - r.body))
            fail(QStringLiteral("a record is cut off"));
        r.length = qsizetype(length);
        return r;
    }

    // The children of a container record, in order.
    QList<Record> children(const Record& parent) const {
        QList<Record> list;
        const qsizetype end = parent.body + parent.length;
        for (qsizetype at = parent.body; at < end;) {
            const Record child = recordAt(at, end);
            list.append(child);
            at = child.body + child.length;
        }
        return list;
    }

    quint32 u32(qsizetype offset) const {
        if (offset < 0 || offset + 4 > stream_.size())
            fail(QStringLiteral("a record is cut off"));
        return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(stream_.constData()) + offset);
    }

    // Text of a TextCharsAtom or TextBytesAtom: paragraphs end with CR, a
    // vertical tab breaks a line; other control characters are dropped.
    QString text(const Record& r) const {
        QString text;
        if (r.type == kTextCharsAtom) {
            text = QString::fromUtf16(reinterpret_cast<const char16_t*>(stream_.constData() + r.body), r.length / 2);
        } else {
            text = QString::fromLatin1(stream_.constData() + r.body, r.length);
        }
        QString clean;
        for (QChar c : text) {
            if (c == u'\r' || c == QChar(0x0B))
                clean += u'\n';
            else if (c >= u' ' || c == u'\t')
                clean += c;
        }
        return clean;
    }

    std::map<quint32, quint32> persistDirectory(quint32 currentEdit) const {
        std::map<quint32, quint32> offsets;
        QSet<quint32> seen;
        for (quint32 edit = currentEdit; edit != 0 || seen.isEmpty();) {
            if (seen.contains(edit) || seen.size() > 10000)
                fail(QStringLiteral("its edits form a loop"));
            seen.insert(edit);
            const Record user = recordAt(qsizetype(edit), stream_.size());
            if (user.type != kUserEditAtom || user.length < 0x1C)
                fail(QStringLiteral("the current edit is missing"));
            if (user.length >= 0x20 && seen.size() == 1 && u32(user.body + 0x1C) != 0)
                fail(QStringLiteral("the presentation is password-protected"));
            if (seen.size() == 1)
                documentPersistId_ = u32(user.body + 16);
            const Record directory = recordAt(qsizetype(u32(user.body + 12)), stream_.size());
            if (directory.type != kPersistDirectoryAtom)
                fail(QStringLiteral("the persist directory is missing"));
            for (qsizetype at = directory.body; at + 4 <= directory.body + directory.length;) {
                const quint32 entry = u32(at);
                const quint32 first = entry & 0xFFFFF;
                const quint32 count = entry >> 20;
                at += 4;
                for (quint32 k = 0; k < count && at + 4 <= directory.body + directory.length; ++k, at += 4)
                    offsets.emplace(first + k, u32(at));  // a newer edit's entry, met first, stays
            }
            edit = u32(user.body + 8);
        }
        return offsets;
    }

    QList<SlideText> slides(quint32 currentEdit) const {
        const std::map<quint32, quint32> persist = persistDirectory(currentEdit);
        const auto documentAt = persist.find(documentPersistId_);
        if (documentAt == persist.end())
            fail(QStringLiteral("the document record is missing"));
        const Record document = recordAt(qsizetype(documentAt->second), stream_.size());
        if (document.type != kDocument)
            fail(QStringLiteral("the document record is missing"));

        QList<SlideText> slides;
        for (const Record& list : children(document)) {
            if (list.type != kSlideListWithText || list.instance != 0)
                continue;
            int textType = -1;
            for (const Record& r : children(list)) {
                if (r.type == kSlidePersistAtom) {
                    slides.append(SlideText{});
                    slideDrawings_.append(r.length >= 4 ? u32(r.body) : 0);
                    textType = -1;
                } else if (r.type == kTextHeaderAtom && r.length >= 4) {
                    textType = int(u32(r.body));
                } else if ((r.type == kTextCharsAtom || r.type == kTextBytesAtom) && !slides.isEmpty()) {
                    addText(slides.last(), textType, text(r));
                }
            }
        }
        // Text boxes that are no placeholders live in each slide's drawing.
        for (qsizetype i = 0; i < slides.size(); ++i) {
            const auto slideAt = persist.find(slideDrawings_[i]);
            if (slideAt == persist.end())
                continue;
            const Record slide = recordAt(qsizetype(slideAt->second), stream_.size());
            if (slide.type != kSlide)
                continue;
            SlideText drawn;
            drawingText(slide, drawn, 0);
            const QSet<QString> known(slides[i].titles.begin(), slides[i].titles.end());
            const QSet<QString> knownBodies(slides[i].bodies.begin(), slides[i].bodies.end());
            for (const QString& t : drawn.titles)
                if (!known.contains(t))
                    slides[i].titles.append(t);
            for (const QString& b : drawn.bodies)
                if (!knownBodies.contains(b))
                    slides[i].bodies.append(b);
        }
        return slides;
    }

private:
    static void addText(SlideText& slide, int textType, const QString& text) {
        constexpr int kTitle = 0, kNotes = 2, kCenterTitle = 6;
        if (textType == kNotes)
            return;
        addParagraph(textType == kTitle || textType == kCenterTitle ? slide.titles : slide.bodies, text);
    }

    // A shape's text counts as a title when the shape is a title placeholder,
    // whatever its text header says (some writers give such text type Other).
    void drawingText(const Record& container, SlideText& slide, int depth, bool titleShape = false) const {
        if (depth > 64)
            return;
        int textType = -1;
        for (const Record& r : children(container)) {
            if (r.isContainer())
                drawingText(r, slide, depth + 1, r.type == kShape ? isTitlePlaceholder(r, 0) : titleShape);
            else if (r.type == kTextHeaderAtom && r.length >= 4)
                textType = int(u32(r.body));
            else if (r.type == kTextCharsAtom || r.type == kTextBytesAtom)
                addText(slide, titleShape ? 0 : textType, text(r));
        }
    }

    bool isTitlePlaceholder(const Record& shape, int depth) const {
        if (depth > 4)
            return false;
        for (const Record& r : children(shape)) {
            if (r.type == kPlaceholderAtom && r.length >= 6) {
                // The masters' title and centred title; title, centred title, vertical title.
                const auto placement = static_cast<unsigned char>(stream_[r.body + 4]);
                return placement == 0x01 || placement == 0x03 || placement == 0x0D || placement == 0x0F ||
                       placement == 0x11;
            }
            if (r.isContainer() && r.type != kTextBox && isTitlePlaceholder(r, depth + 1))
                return true;
        }
        return false;
    }

    QString path_;
    QByteArray stream_;
    mutable quint32 documentPersistId_ = 0;
    mutable QList<quint32> slideDrawings_;
};

}  // namespace

QList<SlideText> presentationPackageSlides(ZipPackage& package) {
    QString main = QStringLiteral("ppt/presentation.xml");
    const QStringList declared = relatedParts(package, QString(), QStringLiteral("officeDocument"));
    if (!declared.isEmpty() && package.contains(declared.first()))
        main = declared.first();
    pugi::xml_document presentation;
    package.readXml(main, presentation);
    QList<SlideText> slides;
    for (pugi::xml_node id : childNamed(presentation.document_element(), "sldIdLst").children()) {
        if (!isNamed(id, "sldId"))
            continue;
        const QString part = relatedPart(package, main, QString::fromUtf8(relationshipIdOf(id)));
        if (part.isEmpty())
            throw UnreadableDocument(package.path(), QStringLiteral("a slide is missing"));
        pugi::xml_document doc;
        package.readXml(part, doc);
        SlideText slide;
        PackageSlideWalker(slide).shapes(findDescendant(doc, "spTree"), 0);
        slides.append(slide);
    }
    return slides;
}

QList<SlideText> openDocumentSlides(ZipPackage& package) {
    pugi::xml_document content;
    package.readXml(QStringLiteral("content.xml"), content);
    const pugi::xml_node presentation = findDescendant(content, "presentation");
    if (!presentation || !isNamed(presentation.parent(), "body"))
        throw UnreadableDocument(package.path(), QStringLiteral("the document holds no presentation"));
    QList<SlideText> slides;
    for (pugi::xml_node page : presentation.children()) {
        if (!isNamed(page, "page"))
            continue;
        SlideText slide;
        OpenDocumentSlideWalker(slide).page(page);
        slides.append(slide);
    }
    return slides;
}

QList<SlideText> binaryPresentationSlides(const QString& hostPath) {
    const Ole2File file(hostPath);
    const QByteArray user = file.readStream("Current User");
    constexpr quint32 kEncryptedToken = 0xF3D1C4DF;
    if (user.size() < 20 || qFromLittleEndian<quint16>(user.constData() + 2) != kCurrentUserAtom)
        throw UnreadableDocument(hostPath, QStringLiteral("the current user record is missing"));
    if (qFromLittleEndian<quint32>(user.constData() + 12) == kEncryptedToken)
        throw UnreadableDocument(hostPath, QStringLiteral("the presentation is password-protected"));
    const quint32 currentEdit = qFromLittleEndian<quint32>(user.constData() + 16);
    const BinaryPresentation presentation(hostPath, file.readStream("PowerPoint Document"));
    return presentation.slides(currentEdit);
}

}  // namespace kv::office
