#pragma once
// The window's sources: the source picture with its preview in the left
// column, the source text with its character count (a file, the text window,
// a pasted text, or the words of a web page), and the recent lists of
// pictures and texts with their menus.
//
// The pictures and texts go into the AppContext, which announces them.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QMenu;
class QWidget;

namespace gm {
class AppContext;
class RecentList;
class WebTextFetcher;
struct WebTextResult;
} // namespace gm

namespace gm::app {

class AppHost;

class Sources : public QObject
{
    Q_OBJECT
public:
    // The preview is shown in `preview`, fitted into `previewBox`; the
    // character count in `count`.
    Sources(AppHost &host, QWidget *previewBox, QLabel *preview, QLabel *count);

    // The preview-sized copy of the source picture, without colour
    // correction (null before a picture is loaded).
    const QImage &previewCopy() const { return m_previewCopy; }
    // File > Open mask (a picture into the mask editor) and Save mask.
    void openMask();
    void saveMask();

    // A picture or text file (the caller shows the error when it asks for
    // the message; otherwise it is shown here).
    bool openPicture(const QString &path, QString *errorMessage = nullptr);
    bool readText(const QString &path, QString *errorMessage = nullptr);
    // A picture or a text from memory (pasted or dropped).
    bool usePicture(const QImage &image, QString *errorMessage = nullptr);
    void useText(const QString &text);
    // The text window's Update and Save.
    void takeEditedText(const QStringList &lines);
    void saveEditedText(const QStringList &lines);

    // A new picture is current: its preview, the mask view's picture.
    void pictureChanged();
    // Redraws the preview (colour correction, size of the column).
    void updatePreview();
    void showTextCount();

    // The recent lists' menus ("Open picture", "Read text").
    void setRecentMenus(QMenu *pictures, QMenu *texts);
    void rebuildRecentMenu(bool pictures);
    // Opens entry `index`; once the window is up an opened entry moves to the front.
    bool reopenRecent(bool pictures, int index);
    // New picture / New text: asks for a file; a new one joins the list, a
    // listed one reopens.
    void newPicture();
    void newText();
    // A file chosen or dropped: a new one joins its list once it has loaded,
    // a listed one reopens. False when it did not open.
    bool openChosenFile(bool pictures, const QString &path);

Q_SIGNALS:
    void previewUpdated();

private:
    RecentList &recentList(bool pictures);
    // Opens a file chosen in a menu: a picture with the window's live
    // reactions held while it loads; a text, which replaces an edited text,
    // with its name in the window title.
    bool openRecentFile(bool pictures, const QString &path);
    void chooseRecentFile(bool pictures, const QString &folder, const QString &filter);
    void webTextArrived(const WebTextResult &result);
    void reportLoadError(const QString &error, QString *errorMessage);

    AppHost &m_host;
    AppContext &m_ctx;
    QWidget *m_previewBox;
    QLabel *m_preview;
    QLabel *m_count;
    QMenu *m_pictureMenu = nullptr;
    QMenu *m_textMenu = nullptr;
    QImage m_previewCopy;
    QString m_lastMaskPath;
    WebTextFetcher *m_webFetcher = nullptr;
};

} // namespace gm::app
