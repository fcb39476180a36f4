// The view of the web view: its strips of commands around the page area, which
// is a Qt WebEngine view made when the first page is shown.
#pragma once

#include "platform/ui/modulewindow.h"
#include "research/tfmbrowser.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWebEngineProfile;
class QWebEngineView;

namespace kv {

class BrowserWindow : public ModuleWindow, public WebPage {
    Q_OBJECT
public:
    BrowserWindow(TfmBrowser& module, StepRunner runner, ActivationGate& gate);
    ~BrowserWindow() override;

    void navigate(const QUrl& address) override;

    // The engine's view once a page was shown; null before.
    QWebEngineView* engineView() const { return view_; }

protected:
    void render() override;
    void closeEvent(QCloseEvent* e) override;
    void setVisible(bool visible) override;

private:
    bool ensureEngine();
    void historyMenu(QWidget* on, const QPoint& at, int index);

    TfmBrowser& m_;
    QVBoxLayout* pageArea_;
    QLabel* notice_;
    QLineEdit* url_;
    QComboBox* history_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
};

}  // namespace kv
