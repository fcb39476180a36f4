// The PowerPoint server: saves a presentation's outline - the titles and body
// texts of its slides, one paragraph each - as a Rich Text file.
//
// PowerPointServer is what the conversion modules call; RealPowerPointServer
// reads the presentation itself, chosen by its content rather than its name:
//   PowerPoint 97-2003 binary (.ppt)   our reader of its text records, over
//                                      libgsf's OLE2 container support
//   OOXML (.pptx)                      our reader over libzip and pugixml
//   OpenDocument (.odp)                our reader over libzip and pugixml
// Each slide gives its title paragraphs first, then the paragraphs of its
// other text (body placeholders, text boxes, table rows with tab-separated
// cells) in the slide's order. Speaker notes, masters and layouts are left
// out. The presentation file is never changed. Tests substitute
// FakePowerPointServer (platform/office/fakes.h).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

// The outline text of one slide.
struct SlideText {
    QStringList titles;  // paragraphs of the title
    QStringList bodies;  // paragraphs of everything else, in order
    bool operator==(const SlideText&) const = default;
};

class PowerPointServer {
public:
    virtual ~PowerPointServer() = default;

    // Opens the presentation at host path `hostPath`, closing any open one
    // first. Throws UnreadableDocument when it is missing, damaged, encrypted or
    // no presentation; none is open then.
    virtual void openPresentation(const QString& hostPath) = 0;

    // REQUIRES: a presentation is open. Writes its outline to `rtfPath` as Rich
    // Text (see outlineRtf()), replacing any file there. Throws kv::Error when
    // the file cannot be written.
    virtual void saveOutline(const QString& rtfPath) = 0;

    // Closes the presentation; does nothing when none is open.
    virtual void closePresentation() = 0;
};

class RealPowerPointServer : public PowerPointServer {
public:
    void openPresentation(const QString& hostPath) override;
    void saveOutline(const QString& rtfPath) override;
    void closePresentation() override;

    // REQUIRES: a presentation is open. Its slides' text, in slide order.
    const QList<SlideText>& slides() const;

private:
    bool open_ = false;
    QList<SlideText> slides_;
};

// The outline as Rich Text: one \par-ended paragraph per title (bold, larger)
// and per body paragraph, slide after slide; non-ASCII characters as \uN.
// platform/rtf reads it back as the paragraphs, one a line.
QByteArray outlineRtf(const QList<SlideText>& slides);

// Writes outlineRtf(slides) to `rtfPath`; throws kv::Error when it cannot.
void writeOutlineFile(const QList<SlideText>& slides, const QString& rtfPath);

}  // namespace kv
