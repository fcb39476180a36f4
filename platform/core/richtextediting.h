// Opening one of the research screen's rich-text documents in the editor
// window, as the modules see it. The application's editor is
// research/ui/richtexteditorwindow.h; tests use RecordingRichTextEditing.
#pragma once

#include <QList>
#include <QString>
#include <QTextDocument>
#include <functional>

namespace kv {

// The caption of the editor window, whichever document it shows.
inline constexpr const char* kRichTextEditorCaption = "Edit Rich Text";

class RichTextEditing {
public:
    virtual ~RichTextEditing() = default;
    // Shows `document` in an editor window captioned `caption` and returns
    // when the user closes it. What the user saves and exits with becomes the
    // document's content; closing otherwise leaves the document as it was.
    // The document stays the caller's.
    virtual void edit(QTextDocument& document, const QString& caption) = 0;
};

class RecordingRichTextEditing : public RichTextEditing {
public:
    struct Opening {
        QString caption;
        QString text;  // the document's plain text when it was opened
        bool operator==(const Opening&) const = default;
    };

    void edit(QTextDocument& document, const QString& caption) override {
        openings.append({caption, document.toPlainText()});
        if (user)
            user(document);
    }

    QList<Opening> openings;
    // What the user does in the window before saving and exiting, if anything.
    std::function<void(QTextDocument&)> user;
};

}  // namespace kv
