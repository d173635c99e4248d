#pragma once
// The "Video" page: the source player (open, play, pause, stop, loop, mute,
// the position bar, the two brackets with the section bars, "Process this
// frame") and the encoder's controls (art type, format, size, bit rate,
// Start, Pause, Resume, Stop, progress and preview).
//
// Playing is Qt Multimedia's: a QMediaPlayer draws into a QVideoSink whose
// frames this page paints and hands to "Process this frame". Encoding runs
// the movie pipeline on a thread of its own.

#include "movie/MovieArt.h"
#include "movie/MovieEncoder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QAudioOutput;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMediaPlayer;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QVideoFrame;
class QVideoSink;

namespace gm::app {

class VideoPanel;
class SectionBars;

class VideoPage : public QWidget
{
    Q_OBJECT
public:
    explicit VideoPage(QWidget *parent = nullptr);
    ~VideoPage() override;

    // What a frame is rendered with, asked for at every Start (the window's
    // parameters, text, mask and a fresh seed).
    void setArtSettingsProvider(std::function<movie::MovieArtSettings()> provider);
    // Where "Process this frame" saves the frame ("temp~.bmp" goes there).
    void setPicturesFolder(const QString &folder) { m_picturesFolder = folder; }

    // Opens a movie in the player and starts playing it (the "Open source
    // movie" button asks for the file first).
    void openMovie(const QString &path);
    QString moviePath() const { return m_moviePath; }

    // Asks for a movie and opens it.
    void openMovieSource();
    // The player's side, for the buttons and for tests.
    void playPause();
    void stopVideo();
    void seekBar(int position);
    void setBracket(bool left);
    bool copyFrameToSource();
    // The encoder's side.
    void startEncoding();
    void stopEncoding();
    void pauseEncoding();
    void resumeEncoding();
    bool encodingActive() const { return m_encoding; }

    // State for tests and for the window.
    qint64 movieDuration() const { return m_movieDuration; }
    bool byteSeekMode() const { return m_byteSeekMode; }
    QSize movieFrameSize() const { return m_frameSize; }
    qint64 startTime() const { return m_startTime; }
    qint64 endTime() const { return m_endTime; }
    QMediaPlayer *player() const { return m_player; }
    QString lastEncodedFile() const { return m_outputPath; }

    // The three section bars' widths (left, selected, right) for a panel of
    // width P and a bar maximum M; also the bars drawn here.
    static std::array<int, 3> sectionWidths(int panelWidth, qint64 selStart, qint64 selEnd, qint64 maximum);
    // Where the source panel (the player's panel with the section bars of
    // `barHeight` under it) sits in a source group of size `group`: as
    // large as the group allows with the frame's aspect, centred.
    static QRect sourcePanelRect(QSize group, int barHeight, QSize frame);
    // Seconds left at the rate so far (`done` of `total` microseconds of
    // movie written in `elapsedMs`); -1 when it cannot be told.
    static qint64 remainingSeconds(qint64 done, qint64 total, qint64 elapsedMs);
    QString remainingTimeText() const;

    // Writes the current language's texts into the page; the labels that
    // show values keep their values.
    void retranslate();

    // The libraries' own warnings and errors go to this page's log.
    void takeLibraryLog();

Q_SIGNALS:
    void logLine(const QString &line);
    // "Process this frame" saved the frame here; the window loads it.
    void frameToSource(const QString &bmpPath);
    // Status panel text while encoding.
    void statusText(const QString &text);
    void encodingEnded(bool ok, const QString &message);

private:
    void build();
    void fileOpened();
    void positionChanged(qint64 ms);
    void stateChanged();
    void barChanged(int value);
    void resetSelection();
    void layoutSelectionBars();
    void updateCutClip();
    void setEncoderButtons(bool running);
    void encoderProgress(const movie::EncodeProgress &p);
    void encoderEnded(const movie::EncodeOutcome &outcome);
    void frameArrived(const QVideoFrame &frame);
    void joinEncoder();
    void fitSourcePanel();
    void showPlayImage(bool pause);
    void showRemainingTime();
    void showEncoderProgress();
    QString durationText() const;
    void checkStall();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    QGroupBox *m_sourceGroup = nullptr;
    QWidget *m_sourcePanel = nullptr;
    VideoPanel *m_panel = nullptr;
    SectionBars *m_bars = nullptr;
    QSlider *m_videoBar = nullptr;
    QLabel *m_posLbl = nullptr;
    QLabel *m_durLbl = nullptr;
    QLabel *m_frameNrLbl = nullptr;
    QPushButton *m_openBtn = nullptr;
    QPushButton *m_playBtn = nullptr;
    QPushButton *m_stopBtn = nullptr;
    QPushButton *m_leftBrackBtn = nullptr;
    QPushButton *m_rightBrackBtn = nullptr;
    QPushButton *m_frame2SrcBtn = nullptr;
    QCheckBox *m_mute = nullptr;
    QCheckBox *m_loop = nullptr;
    QCheckBox *m_cutClip = nullptr;

    QRadioButton *m_encodeText = nullptr;
    QRadioButton *m_encodeAscii = nullptr;
    QComboBox *m_codecBox = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QLineEdit *m_bitrate = nullptr;
    QPushButton *m_startBtn = nullptr;
    QPushButton *m_stopEncBtn = nullptr;
    QPushButton *m_pauseBtn = nullptr;
    QPushButton *m_resumeBtn = nullptr;
    QCheckBox *m_preview = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progLbl = nullptr;
    QLabel *m_frameProgLbl = nullptr;
    QLabel *m_encError = nullptr;
    QLabel *m_remainingLbl = nullptr;
    QLabel *m_target = nullptr;

    QString m_moviePath;
    QString m_picturesFolder;
    qint64 m_movieDuration = 0;
    qint64 m_probedDuration = -1;
    bool m_byteSeekMode = false;
    bool m_positionUpdating = false;
    bool m_openReported = false;
    bool m_wasPlaying = false;
    QSize m_frameSize;
    int m_rotation = 0;   // degrees the movie's pictures are turned to be upright
    QSize m_uprightSize;  // their size once upright
    qint64 m_currentPts = 0;
    qint64 m_selStart = 0, m_selEnd = 0, m_startTime = 0, m_endTime = 0;
    QImage m_lastFrame;
    QTimer m_openTimer;

    std::function<movie::MovieArtSettings()> m_artSettings;
    std::unique_ptr<movie::MovieEncoder> m_encoder;
    std::unique_ptr<movie::MovieFrameRenderer> m_renderer;
    std::thread m_encoderThread;
    bool m_encoding = false;
    bool m_encodeFinished = false; // the last encoding wrote the whole movie
    QString m_outputPath;
    movie::EncodeProgress m_lastProgress;
    QElapsedTimer m_encodeClock;
    QElapsedTimer m_pauseClock;
    qint64 m_pausedMs = 0;
    QTimer m_remainingTimer;
    bool m_ownsLibraryLog = false;
    std::shared_ptr<std::atomic<bool>> m_previewOn = std::make_shared<std::atomic<bool>>(true);
    bool m_hasSound = false;       // a sound device was found at start
    bool m_stopAsked = false;      // the stop the player reports next was ours
    bool m_endHandled = false;     // the end of the movie was handled already
    qint64 m_stallPosition = -1;   // the position at the last check while playing
    QTimer m_stallTimer;
};

} // namespace gm::app
