// Walks the XML of word-processing packages. Both formats nest the same way -
// blocks (paragraphs, tables, sections) holding inline runs - so each reader is
// a block walk, an inline walk and a table walk over element local names.
#include "platform/office/wordreaders.h"

#include "platform/office/officeerror.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kv::office {
namespace {

// Paragraph lines gathered in reading order; line breaks inside a paragraph
// give further lines, and lines with nothing but white space are dropped.
class Lines {
public:
    // Splitting on "\n" turns the breaks the walkers insert into separate lines. Trimming removes
    // leading and trailing white space, so a paragraph holding only a text box or frame adds
    // nothing. For example, "Kept text\nnext line" adds two lines.
    void add(const QString& paragraph) {
        for (const QString& line : paragraph.split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                lines_.append(trimmed);
        }
    }
    // Adds lines as they are, with no trimming or dropping. The caller passes lines that have
    // already gone through add.
    void append(const QStringList& more) { lines_.append(more); }
    const QStringList& list() const { return lines_; }

private:
    QStringList lines_;
};

// Text, comment and other non-element nodes never match. Names are compared by their local part,
// so a w: or text: prefix makes no difference.
bool nameIn(const pugi::xml_node& node, std::initializer_list<const char*> names) {
    if (node.type() != pugi::node_element)
        return false;
    const char* name = localName(node);
    for (const char* candidate : names)
        if (std::strcmp(name, candidate) == 0)
            return true;
    return false;
}

// ---- OOXML word processing ----

class WordPackageWalker {
public:
    // Past kMaxXmlDepth the subtree is dropped silently rather than reported, which bounds the
    // recursion on deeply nested XML. Any element not handled by name is descended into, so
    // paragraphs inside wrappers are still found.
    void blocks(const pugi::xml_node& node, Lines& out, int depth) {
        if (depth > kMaxXmlDepth)
            return;
        for (pugi::xml_node child : node.children()) {
            if (isNamed(child, "p"))
                paragraph(child, out, depth + 1);
            else if (isNamed(child, "tbl"))
                table(child, out, depth + 1);
            // Fallback repeats the content of its Choice for older readers; sectPr
            // and properties hold no text; deleted revisions are gone.
            else if (!nameIn(child, {"Fallback", "sectPr", "pPr", "rPr", "tblPr", "del"}))
                blocks(child, out, depth + 1);
        }
    }

private:
    // Text boxes are gathered during the inline walk and read as blocks only after the paragraph's
    // own line is added. Their text therefore follows as separate lines, as "Boxed" does in the
    // tests.
    void paragraph(const pugi::xml_node& p, Lines& out, int depth) {
        QString text;
        std::vector<pugi::xml_node> textBoxes;
        inlineText(p, text, textBoxes, depth);
        out.add(text);
        for (const pugi::xml_node& box : textBoxes)
            blocks(box, out, depth + 1);
    }

    // w:t contributes its character data unchanged, including a preserved leading space;
    // Lines::add trims only the ends of the whole line. Properties, deleted runs, field
    // instructions and Fallback copies are skipped before any recursion, so a tab stop inside pPr
    // never becomes a tab. Everything else, such as runs or a fldSimple, is searched for more
    // text.
    void inlineText(const pugi::xml_node& node, QString& text, std::vector<pugi::xml_node>& textBoxes,
                    int depth) {
        if (depth > kMaxXmlDepth)
            return;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::string_view name = localName(child);
            if (name == "t")
                text += QString::fromUtf8(child.text().get());
            else if (name == "tab" || name == "ptab")
                text += u'\t';
            else if (name == "br" || name == "cr")
                text += u'\n';
            else if (name == "noBreakHyphen")
                text += u'-';
            else if (name == "txbxContent")
                textBoxes.push_back(child);
            else if (name == "pPr" || name == "rPr" || name == "del" || name == "delText" ||
                     name == "instrText" || name == "delInstrText" || name == "Fallback" ||
                     name == "fldData")
                continue;
            else
                inlineText(child, text, textBoxes, depth + 1);
        }
    }

    // Rows and cells are searched for as descendants rather than taken as direct children, so
    // wrapped rows are still found. The search stops at a nested tbl, whose rows are read instead
    // through its cell's blocks walk. A cell's lines are joined by a space and the cells by a tab,
    // giving one line per row.
    void table(const pugi::xml_node& tbl, Lines& out, int depth) {
        std::vector<pugi::xml_node> rows;
        collect(tbl, "tr", "tbl", rows, depth);
        for (const pugi::xml_node& row : rows) {
            std::vector<pugi::xml_node> cells;
            collect(row, "tc", "tbl", cells, depth);
            QStringList texts;
            for (const pugi::xml_node& cell : cells) {
                Lines cellLines;
                blocks(cell, cellLines, depth + 1);
                texts.append(cellLines.list().join(u' '));
            }
            out.add(texts.join(u'\t'));
        }
    }

    // Descendants named `name` that are not inside a nested element named `stop`.
    static void collect(const pugi::xml_node& node, const char* name, const char* stop,
                        std::vector<pugi::xml_node>& found, int depth) {
        if (depth > kMaxXmlDepth)
            return;
        for (pugi::xml_node child : node.children()) {
            if (isNamed(child, name))
                found.push_back(child);
            else if (child.type() == pugi::node_element && !isNamed(child, stop) && !isNamed(child, "Fallback"))
                collect(child, name, stop, found, depth + 1);
        }
    }
};

// A part named by a relationship but absent from the zip adds nothing. Header and footer parts are
// walked from their root. In footnote and endnote parts, each note whose type attribute is empty
// or "normal" is walked, and notes of any other type, such as a separator, are skipped.
void wordPart(ZipPackage& package, const QString& part, Lines& out) {
    if (!package.contains(part))
        return;
    pugi::xml_document doc;
    package.readXml(part, doc);
    const pugi::xml_node root = doc.document_element();
    WordPackageWalker walker;
    if (!isNamed(root, "footnotes") && !isNamed(root, "endnotes")) {
        walker.blocks(root, out, 0);
        return;
    }
    for (pugi::xml_node note : root.children()) {
        // Notes parts open with separator notes that hold only rule lines.
        const std::string_view type = attributeNamed(note, "type");
        if (!type.empty() && type != "normal")
            continue;
        walker.blocks(note, out, 0);
    }
}

// ---- OpenDocument text ----

class OpenDocumentWalker {
public:
    // Note bodies found while reading paragraphs go to notes rather than to the line being built.
    // The referenced Lines must stay alive while the walker is used.
    explicit OpenDocumentWalker(Lines& notes) : notes_(notes) {}

    // The listed elements and everything inside them are skipped, so none of their text becomes a
    // line. Any other element, such as a section or list, is descended into.
    void blocks(const pugi::xml_node& node, Lines& out, int depth) {
        if (depth > kMaxXmlDepth)
            return;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::string_view name = localName(child);
            if (name == "p" || name == "h")
                paragraph(child, out, depth + 1);
            else if (name == "table")
                table(child, out, depth + 1);
            else if (name == "tracked-changes" || name == "forms" || name.ends_with("-decls") ||
                     name.ends_with("-source") || name == "index-title-template" || name == "annotation")
                continue;
            else
                blocks(child, out, depth + 1);
        }
    }

private:
    // Frames are read after the paragraph's own line is added, so a frame's text follows the
    // paragraph that anchors it.
    void paragraph(const pugi::xml_node& p, Lines& out, int depth) {
        QString text;
        std::vector<pugi::xml_node> frames;
        inlineText(p, text, frames, depth);
        out.add(text);
        for (const pugi::xml_node& frame : frames)
            blocks(frame, out, depth + 1);
    }

    // Text nodes and CDATA collapse each run of space, tab, CR and LF into one space, so "a \n  b"
    // becomes "a b". A note's body is walked into its own Lines and moved to notes_, and its
    // citation is skipped, so neither shows inside the paragraph.
    void inlineText(const pugi::xml_node& node, QString& text, std::vector<pugi::xml_node>& frames, int depth) {
        if (depth > kMaxXmlDepth)
            return;
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                // Runs of white space in OpenDocument text count as one space;
                // <text:s/> stands for the spaces that count.
                static const QRegularExpression whiteSpace(QStringLiteral("[ \\t\\r\\n]+"));
                text += QString::fromUtf8(child.value()).replace(whiteSpace, QStringLiteral(" "));
                continue;
            }
            if (child.type() != pugi::node_element)
                continue;
            const std::string_view name = localName(child);
            if (name == "s") {
                // A count under one, such as the 0 that atoi gives for non-numeric text, becomes
                // one space. A count over 1000 becomes 1000, which bounds the string built from
                // it.
                const int count = std::clamp(std::atoi(attributeNamed(child, "c")), 1, 1000);
                text += QString(count, u' ');
            } else if (name == "tab") {
                text += u'\t';
            } else if (name == "line-break") {
                text += u'\n';
            } else if (name == "note") {
                Lines body;
                blocks(childNamed(child, "note-body"), body, depth + 1);
                notes_.append(body.list());
            } else if (name == "frame") {
                frames.push_back(child);
            } else if (name == "annotation" || name == "note-citation") {
                continue;
            } else {
                inlineText(child, text, frames, depth + 1);
            }
        }
    }

    // Rows can sit inside row containers, which are read recursively. Only table-cell children of
    // a row add cells, and any other child of a table adds nothing.
    void table(const pugi::xml_node& node, Lines& out, int depth) {
        if (depth > kMaxXmlDepth)
            return;
        for (pugi::xml_node child : node.children()) {
            if (isNamed(child, "table-row")) {
                QStringList texts;
                for (pugi::xml_node cell : child.children()) {
                    if (!isNamed(cell, "table-cell"))
                        continue;
                    Lines cellLines;
                    blocks(cell, cellLines, depth + 1);
                    texts.append(cellLines.list().join(u' '));
                }
                out.add(texts.join(u'\t'));
            } else if (nameIn(child, {"table-rows", "table-header-rows", "table-row-group"})) {
                table(child, out, depth + 1);
            }
        }
    }

    Lines& notes_;
};

}  // namespace

// The main part is the target of the package's officeDocument relationship if the zip holds it;
// otherwise it is word/document.xml. If neither exists, the document is unreadable. Parts are
// appended as headers, body, footnotes, endnotes, then footers. The inner scope frees the main XML
// before the notes and footers are parsed.
QStringList wordPackageLines(ZipPackage& package) {
    QString main = QStringLiteral("word/document.xml");
    const QStringList declared = relatedParts(package, QString(), QStringLiteral("officeDocument"));
    if (!declared.isEmpty() && package.contains(declared.first()))
        main = declared.first();
    if (!package.contains(main))
        throw UnreadableDocument(package.path(), QStringLiteral("the main document part is missing"));

    Lines out;
    for (const QString& header : relatedParts(package, main, QStringLiteral("header")))
        wordPart(package, header, out);
    {
        pugi::xml_document doc;
        package.readXml(main, doc);
        WordPackageWalker().blocks(findDescendant(doc, "body"), out, 0);
    }
    for (const QString& notes : relatedParts(package, main, QStringLiteral("footnotes")))
        wordPart(package, notes, out);
    for (const QString& notes : relatedParts(package, main, QStringLiteral("endnotes")))
        wordPart(package, notes, out);
    for (const QString& footer : relatedParts(package, main, QStringLiteral("footer")))
        wordPart(package, footer, out);
    return out.list();
}

// content.xml must hold a text element whose parent is a body element; otherwise the document is
// refused. styles.xml is optional, and without it the master loop finds nothing.
QStringList openDocumentTextLines(ZipPackage& package) {
    pugi::xml_document content;
    package.readXml(QStringLiteral("content.xml"), content);
    const pugi::xml_node text = findDescendant(content, "text");
    if (!text || !isNamed(text.parent(), "body"))
        throw UnreadableDocument(package.path(), QStringLiteral("the document holds no text body"));

    pugi::xml_document styles;
    if (package.contains(QStringLiteral("styles.xml")))
        package.readXml(QStringLiteral("styles.xml"), styles);
    const pugi::xml_node masters = findDescendant(styles, "master-styles");

    Lines headers;
    Lines footers;
    Lines body;
    Lines notes;
    OpenDocumentWalker walker(notes);
    // Every child of each master whose name starts with "header" or "footer" is walked, and
    // identical headers on several masters are not merged. Headers are walked before the body
    // through the same walker, so notes in headers come first in notes.
    for (pugi::xml_node master : masters.children()) {
        for (pugi::xml_node part : master.children()) {
            const std::string_view name = localName(part);
            if (name.starts_with("header"))
                walker.blocks(part, headers, 0);
            else if (name.starts_with("footer"))
                walker.blocks(part, footers, 0);
        }
    }
    walker.blocks(text, body, 0);

    QStringList lines = headers.list();
    lines += body.list();
    lines += notes.list();
    lines += footers.list();
    return lines;
}

}  // namespace kv::office
