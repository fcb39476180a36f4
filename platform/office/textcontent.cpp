// Plain text decoding and HTML rendering to text. HTML is parsed by libxml2's
// forgiving HTML parser; the walk below only decides where lines break.
#include "platform/office/textcontent.h"

#include "platform/office/package.h"

#include <QStringDecoder>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace kv::office {
namespace {

bool isValidUtf8(const QByteArray& bytes) {
    // Stateless, so that a sequence cut off at the end counts as invalid.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8(bytes);
    return !utf8.hasError();
}

QString normaliseLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Whether the page names its encoding in a <meta> element near its start.
bool declaresCharset(const QByteArray& html) {
    return html.left(4096).toLower().contains("charset");
}

const std::unordered_set<std::string_view>& skippedElements() {
    static const std::unordered_set<std::string_view> names = {
        "head", "title", "script", "style", "noscript", "template", "select", "object",
    };
    return names;
}

const std::unordered_set<std::string_view>& blockElements() {
    static const std::unordered_set<std::string_view> names = {
        "address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "div",
        "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
        "h4", "h5", "h6", "header", "hr", "html", "legend", "li", "main", "nav", "ol", "p",
        "pre", "section", "summary", "details", "table", "tbody", "thead", "tfoot", "tr", "ul",
    };
    return names;
}

// Gathers text into lines; empty lines are never written.
class LineCollector {
public:
    void text(const QString& piece, bool preformatted) {
        for (QChar c : piece) {
            if (preformatted && c == u'\n') {
                lineBreak();
            } else if (!preformatted && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f')) {
                pendingSpace_ = !line_.isEmpty() && !line_.endsWith(u'\t');
            } else {
                if (pendingSpace_)
                    line_.append(u' ');
                pendingSpace_ = false;
                line_.append(c == QChar(0xA0) ? QChar(u' ') : c);
            }
        }
    }
    void cellBreak() {
        line_.append(u'\t');
        pendingSpace_ = false;
    }
    void lineBreak() {
        const QString trimmed = line_.trimmed();
        if (!trimmed.isEmpty())
            out_ += trimmed + u'\n';
        line_.clear();
        pendingSpace_ = false;
    }
    QString finish() {
        lineBreak();
        return out_;
    }

private:
    QString out_;
    QString line_;
    bool pendingSpace_ = false;
};

void walk(xmlNode* node, LineCollector& lines, bool preformatted, int depth) {
    if (depth > kMaxXmlDepth)
        return;
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            lines.text(QString::fromUtf8(reinterpret_cast<const char*>(child->content)), preformatted);
            continue;
        }
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string_view name(reinterpret_cast<const char*>(child->name));
        if (skippedElements().count(name))
            continue;
        if (name == "br") {
            lines.lineBreak();
            continue;
        }
        if (name == "td" || name == "th") {
            // Cells after the first of a row are separated by a tab.
            for (xmlNode* before = child->prev; before; before = before->prev) {
                if (before->type == XML_ELEMENT_NODE) {
                    lines.cellBreak();
                    break;
                }
            }
            walk(child, lines, preformatted, depth + 1);
            continue;
        }
        const bool block = blockElements().count(name) > 0;
        if (block)
            lines.lineBreak();
        walk(child, lines, preformatted || name == "pre", depth + 1);
        if (block)
            lines.lineBreak();
    }
}

}  // namespace

QString decodePlainText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return normaliseLineEnds(QString::fromUtf8(bytes.mid(3)));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        return normaliseLineEnds(utf16.decode(bytes.mid(2)));
    }
    if (isValidUtf8(bytes))
        return normaliseLineEnds(QString::fromUtf8(bytes));
    QStringDecoder ansi("windows-1252");
    return normaliseLineEnds(ansi.decode(bytes));
}

QString htmlToText(const QByteArray& html, const QByteArray& charset) {
    QByteArray data = html;
    QByteArray encoding = charset;
    if (encoding.isEmpty()) {
        if (html.startsWith("\xEF\xBB\xBF") || html.startsWith("\xFF\xFE") || html.startsWith("\xFE\xFF")) {
            data = decodePlainText(html).toUtf8();
            encoding = "UTF-8";
        } else if (!declaresCharset(html)) {
            encoding = isValidUtf8(html) ? "UTF-8" : "windows-1252";
        }
    }
    if (data.size() > std::numeric_limits<int>::max())
        data.truncate(std::numeric_limits<int>::max());
    htmlDocPtr doc = htmlReadMemory(data.constData(), int(data.size()), nullptr,
                                    encoding.isEmpty() ? nullptr : encoding.constData(),
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                        HTML_PARSE_NONET);
    if (!doc)
        return {};
    LineCollector lines;
    walk(reinterpret_cast<xmlNode*>(doc), lines, false, 0);
    xmlFreeDoc(doc);
    return lines.finish();
}

}  // namespace kv::office
