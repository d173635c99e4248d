/*
 * Plays a movie, lets the user bracket a section of it and encodes it into a new movie whose
 * frames are drawn as art. The player's signals drive the source side: fileOpened runs once a
 * frame has come and the length is settled, then positionChanged and stateChanged keep bar, labels
 * and buttons in step. The encoder runs on a thread of its own and reports through calls queued to
 * the page's thread, the last being encoderEnded. openMovie must come first, as playPause and
 * startEncoding return without a path. Movie times are in microseconds, the player's own in
 * milliseconds.
 */
#include "app/video/VideoPage.h"

#include "app/ui/DrawnIcons.h"
#include "app/ui/UiScale.h"
#include "app/ui/UiText.h"
#include "core/Numeric.h"
#include "lang/LanguageTable.h"
#include "movie/MovieFront.h"
#include "movie/MovieOptions.h"

#include <QAudioOutput>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QAudioDevice>
#include <QMediaPlayer>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QTransform>
#include <QVideoSink>

#include <atomic>
#include <cmath>

namespace gm::app {

using namespace gm::movie;

// The panel the player draws into: the latest frame over the whole panel
// (the page gives the panel the frame's aspect), on black.
class VideoPanel : public QWidget
{
public:
    explicit VideoPanel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("FFSrcPanel"));
    }
    // Hides QWidget::show() for callers that hold a VideoPanel: this one takes a frame and asks
    // for a repaint, and does not change the widget's visibility.
    void show(const QImage &frame)
    {
        m_frame = frame;
        update();
    }
    void clear()
    {
        m_frame = QImage();
        update();
    }
    QRect frameRect() const
    {
        if (m_frame.isNull())
            return rect();
        // The frame is fitted and centred: 1920x1080 in a 400x300 panel becomes 400x225 at y = 37.
        // Without a frame the whole panel is returned.
        QSize s = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Black goes down first, so an empty panel and any strips beside the frame are black.
        p.fillRect(rect(), Qt::black);
        if (!m_frame.isNull())
            p.drawImage(frameRect(), m_frame);
    }

private:
    QImage m_frame;
};

// The three thin bars under the panel: before the section, the section,
// after it.
class SectionBars : public QWidget
{
public:
    explicit SectionBars(QWidget *parent) : QWidget(parent)
    {
        // fitSourcePanel reads this height back to reserve room for the bars.
        setFixedHeight(6);
    }
    // The section in position-bar units; the bars follow the panel's width.
    qint64 selStart = 0, selEnd = 0, maximum = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor colours[3] = {QColor(90, 90, 90), QColor(40, 160, 60), QColor(90, 90, 90)};
        // The widths are worked out at each paint, so a resize needs no new values. Whoever
        // changes the three fields must call update(), since plain fields do not repaint.
        const std::array<int, 3> widths = VideoPage::sectionWidths(width(), selStart, selEnd, maximum);
        int x = 0;
        for (int i = 0; i < 3; ++i) {
            p.fillRect(QRect(x, 0, widths[size_t(i)], height()), colours[i]);
            x += widths[size_t(i)];
        }
    }
};

namespace {

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QCheckBox *box(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The play button's two pictures: a triangle to play, two bars to pause.
QIcon playIcon(bool pause)
{
    const int side = s(18);
    return QIcon(drawnPixmap(side, [side, pause](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 30, 30));
        // For a side of 18 the margin is 3.24 and a pause bar 3.96 wide, which puts the bars at
        // 3.24 to 7.2 and 10.8 to 14.76.
        const qreal m = side * 0.18;
        if (pause) {
            const qreal w = side * 0.22;
            p.drawRect(QRectF(m, m, w, side - 2 * m));
            p.drawRect(QRectF(side - m - w, m, w, side - 2 * m));
        } else {
            const QPointF tri[3] = {QPointF(m, m), QPointF(side - m, side / 2.0), QPointF(m, side - m)};
            p.drawPolygon(tri, 3);
        }
    }));
}

// Minutes and seconds, at least two digits each.
QString minutesSeconds(qint64 seconds)
{
    // Minutes are not split into hours: 3725 seconds give 62:05.
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

VideoPage::VideoPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoPage"));
    // Runs before the player exists, which is why retranslate, called at its end, tests m_player
    // before using it.
    build();
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_sink = new QVideoSink(this);
    // Without a sound device (no sound server) the player's audio output
    // holds the clock still and the picture stays on its first frame: such a
    // machine plays the movie silently.
    m_hasSound = !QMediaDevices::defaultAudioOutput().isNull();
    if (m_hasSound)
        m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_sink);
    // A sound device that is listed but does not play shows the same way:
    // the position stands still while the player says it plays.
    m_stallTimer.setInterval(700);
    connect(&m_stallTimer, &QTimer::timeout, this, &VideoPage::checkStall);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoPage::frameArrived);
    connect(m_player, &QMediaPlayer::positionChanged, this, &VideoPage::positionChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &VideoPage::stateChanged);
    // The end of a movie can reach stateChanged twice, from here and from playbackStateChanged;
    // m_endHandled lets one of them through.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            stateChanged();
        else if (status == QMediaPlayer::InvalidMedia)
            Q_EMIT logLine(QStringLiteral("Player open state = psStop: ") + m_player->errorString());
    });
    // frameArrived starts this timer at the first frame if the player knows no length by then, and
    // does not restart it while it runs, so the wait counts from that frame. When it fires,
    // fileOpened makes do with the probed length or the file size.
    m_openTimer.setSingleShot(true);
    m_openTimer.setInterval(1500);
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        if (!m_openReported && !m_frameSize.isEmpty())
            fileOpened();
    });
    // A known frame size is required because openMovie clears it: a length that arrives before the
    // new movie's first frame must not open the page yet.
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // Also when the movie went into byte mode before its length came.
        if ((!m_openReported || m_byteSeekMode) && ms > 0 && !m_frameSize.isEmpty())
            fileOpened();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &message) { Q_EMIT logLine(message); });
    // Needs the widgets of build(), since it also sets the bars and the cut box.
    resetSelection();
}

VideoPage::~VideoPage()
{
    // Stopping the player, and destroying it with the other children after
    // this destructor, hands the sink an empty frame: no slot of this page
    // may run by then.
    if (m_sink)
        m_sink->disconnect(this);
    // The stop has to come before the join, or the join would wait until the whole movie is
    // encoded.
    if (m_encoder)
        m_encoder->stop();
    joinEncoder();
    // A sink is taken away just by the page that installed it through takeLibraryLog.
    if (m_ownsLibraryLog)
        setMovieLogSink(nullptr);
    if (m_player) {
        // Disconnected first, because stop() changes the playback state and stateChanged would
        // otherwise run on a page that is being destroyed.
        m_player->disconnect(this);
        m_player->stop();
    }
}

void VideoPage::build()
{
    auto *outer = new QHBoxLayout(this);

    // Source movie and its player. The group holds the panel the player
    // draws into with the section bars under it, placed by fitSourcePanel.
    auto *column = new QWidget(this);
    auto *sl = new QVBoxLayout(column);
    sl->setContentsMargins(0, 0, 0, 0);
    auto *source = column;
    m_sourceGroup = new QGroupBox(column);
    m_sourceGroup->setObjectName(QStringLiteral("SourceGroup"));
    m_sourceGroup->setMinimumSize(s(270), s(220));
    m_sourceGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The source panel is in no layout, so the group's resize events are watched and
    // fitSourcePanel places it by hand.
    m_sourceGroup->installEventFilter(this);
    m_sourcePanel = new QWidget(m_sourceGroup);
    m_sourcePanel->setObjectName(QStringLiteral("SourcePanel"));
    m_panel = new VideoPanel(m_sourcePanel);
    m_bars = new SectionBars(m_sourcePanel);
    m_bars->setObjectName(QStringLiteral("SelBar"));
    sl->addWidget(m_sourceGroup, 1);
    m_videoBar = new QSlider(Qt::Horizontal, source);
    m_videoBar->setObjectName(QStringLiteral("VideoBar"));
    m_videoBar->setRange(0, 100);
    sl->addWidget(m_videoBar);
    auto *labels = new QHBoxLayout;
    m_posLbl = new QLabel(source);
    m_posLbl->setObjectName(QStringLiteral("PosLbl"));
    m_durLbl = new QLabel(source);
    m_durLbl->setObjectName(QStringLiteral("DurLbl"));
    m_frameNrLbl = new QLabel(source);
    m_frameNrLbl->setMinimumWidth(s(110));
    m_frameNrLbl->setObjectName(QStringLiteral("FrameNrLbl"));
    labels->addWidget(m_posLbl);
    labels->addWidget(m_durLbl);
    labels->addWidget(m_frameNrLbl);
    sl->addLayout(labels);

    auto *play = new QGroupBox(source);
    play->setObjectName(QStringLiteral("SourcePlayGroup"));
    auto *pl = new QGridLayout(play);
    m_openBtn = button("OpenVideoFileBtn", QString(), play);
    m_playBtn = button("PlayBtn", QString(), play);
    m_playBtn->setIconSize(QSize(s(18), s(18)));
    showPlayImage(false);
    m_stopBtn = button("StopBtn", QString(), play);
    m_leftBrackBtn = button("LeftBrackBtn", QStringLiteral("["), play);
    m_rightBrackBtn = button("RightBrackBtn", QStringLiteral("]"), play);
    m_frame2SrcBtn = button("Frame2SrcBtn", QString(), play);
    m_mute = box("CBMute", QString(), play);
    m_loop = box("CBLoop", QString(), play);
    m_cutClip = box("CBCutClip", QString(), play);
    pl->addWidget(m_openBtn, 0, 0, 1, 2);
    pl->addWidget(m_playBtn, 0, 2);
    pl->addWidget(m_stopBtn, 0, 3);
    pl->addWidget(m_leftBrackBtn, 0, 4);
    pl->addWidget(m_rightBrackBtn, 0, 5);
    pl->addWidget(m_frame2SrcBtn, 1, 0, 1, 2);
    pl->addWidget(m_mute, 1, 2);
    pl->addWidget(m_loop, 1, 3);
    pl->addWidget(m_cutClip, 1, 4, 1, 2);
    sl->addWidget(play);
    outer->addWidget(column, 3);
    // Nothing here makes sense without a movie. fileOpened enables these controls, apart from the
    // cut box, which updateCutClip switches with the brackets.
    for (QWidget *w : {static_cast<QWidget *>(m_playBtn), static_cast<QWidget *>(m_stopBtn),
                       static_cast<QWidget *>(m_leftBrackBtn), static_cast<QWidget *>(m_rightBrackBtn),
                       static_cast<QWidget *>(m_frame2SrcBtn), static_cast<QWidget *>(m_cutClip)})
        w->setEnabled(false);

    // The encoder's side.
    auto *right = new QVBoxLayout;
    auto *type = new QGroupBox(this);
    type->setObjectName(QStringLiteral("MovieTypeGroup"));
    auto *tl = new QVBoxLayout(type);
    m_encodeText = new QRadioButton(type);
    m_encodeText->setObjectName(QStringLiteral("RBEncodeText"));
    m_encodeText->setChecked(true);
    m_encodeAscii = new QRadioButton(type);
    m_encodeAscii->setObjectName(QStringLiteral("RBEncodeASCII"));
    tl->addWidget(m_encodeText);
    tl->addWidget(m_encodeAscii);
    right->addWidget(type);

    // The output's format, frame size and bit rate, then the encoder's
    // commands and progress.
    auto *codec = new QGroupBox(this);
    codec->setObjectName(QStringLiteral("CodecGroup"));
    auto *cl = new QGridLayout(codec);
    m_codecBox = new QComboBox(codec);
    m_codecBox->setObjectName(QStringLiteral("CodecBox"));
    // The rows must keep the order of outputFormats(), as startEncoding hands over the row number
    // as formatIndex. The size box below works the same way with sizeIndex.
    for (const OutputFormat &f : outputFormats())
        m_codecBox->addItem(f.caption);
    m_sizeBox = new QComboBox(codec);
    m_sizeBox->setObjectName(QStringLiteral("OutputSizeBox"));
    m_sizeBox->addItems(outputSizeCaptions());
    m_bitrate = new QLineEdit(QStringLiteral("1500"), codec);
    m_bitrate->setObjectName(QStringLiteral("VidBitEdit"));
    // The validator lets an empty field stand as unfinished input, so the bit rate text handed to
    // outputOptions can be empty.
    m_bitrate->setValidator(new QIntValidator(1, 1000000, m_bitrate));
    auto *sizeLbl = new QLabel(codec);
    sizeLbl->setObjectName(QStringLiteral("VideoSizeLbl"));
    cl->addWidget(m_codecBox, 0, 0, 1, 2);
    cl->addWidget(sizeLbl, 1, 0);
    cl->addWidget(m_sizeBox, 1, 1);
    auto *bitrateLbl = new QLabel(codec);
    bitrateLbl->setObjectName(QStringLiteral("VidBitLbl"));
    cl->addWidget(bitrateLbl, 2, 0);
    cl->addWidget(m_bitrate, 2, 1);
    right->addWidget(codec);

    auto *encoder = new QGroupBox(this);
    encoder->setObjectName(QStringLiteral("EncoderGroup"));
    auto *el = new QGridLayout(encoder);
    m_startBtn = button("StartEncodeBtn", QString(), encoder);
    m_stopEncBtn = button("StopEncodeBtn", QString(), encoder);
    m_pauseBtn = button("PauseEncodeBtn", QString(), encoder);
    m_resumeBtn = button("ResumeEncodeBtn", QString(), encoder);
    auto *bl = new QHBoxLayout;
    for (QPushButton *b : {m_startBtn, m_pauseBtn, m_resumeBtn, m_stopEncBtn})
        bl->addWidget(b);
    el->addLayout(bl, 0, 0, 1, 2);
    m_preview = box("CBEncPreview", QString(), encoder);
    m_preview->setChecked(true);
    // m_previewOn is the copy of the tick that the encoder's side reads. Widgets may be touched on
    // the page's thread alone, hence the shared atomic.
    connect(m_preview, &QCheckBox::toggled, this, [this](bool on) { m_previewOn->store(on); });
    el->addWidget(m_preview, 1, 0);
    m_progress = new QProgressBar(encoder);
    m_progress->setObjectName(QStringLiteral("EncoderProgBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    el->addWidget(m_progress, 2, 0, 1, 2);
    m_progLbl = new QLabel(encoder);
    m_progLbl->setObjectName(QStringLiteral("EncProgLbl"));
    m_frameProgLbl = new QLabel(encoder);
    m_frameProgLbl->setObjectName(QStringLiteral("FrameProgLbl"));
    el->addWidget(m_progLbl, 3, 0);
    el->addWidget(m_frameProgLbl, 3, 1);
    m_remainingLbl = new QLabel(encoder);
    m_remainingLbl->setObjectName(QStringLiteral("RemainingLbl"));
    el->addWidget(m_remainingLbl, 4, 0, 1, 2);
    m_encError = new QLabel(encoder);
    m_encError->setObjectName(QStringLiteral("EncErrorLbl"));
    m_encError->setWordWrap(true);
    m_encError->setStyleSheet(QStringLiteral("color: #b00000"));
    el->addWidget(m_encError, 5, 0, 1, 2);
    // Runs from startEncoding to encoderEnded, so the estimate is renewed each second even when no
    // progress report comes in.
    m_remainingTimer.setInterval(1000);
    connect(&m_remainingTimer, &QTimer::timeout, this, &VideoPage::showRemainingTime);
    right->addWidget(encoder);
    setEncoderButtons(false);
    m_startBtn->setEnabled(false);

    auto *target = new QGroupBox(this);
    target->setObjectName(QStringLiteral("TargetGroup"));
    auto *gl = new QVBoxLayout(target);
    m_target = new QLabel(target);
    m_target->setObjectName(QStringLiteral("VideoFrame"));
    m_target->setMinimumSize(240, 150);
    m_target->setAlignment(Qt::AlignCenter);
    m_target->setStyleSheet(QStringLiteral("background: black"));
    gl->addWidget(m_target, 1);
    right->addWidget(target, 1);
    outer->addLayout(right, 2);

    connect(m_openBtn, &QPushButton::clicked, this, &VideoPage::openMovieSource);
    connect(m_playBtn, &QPushButton::clicked, this, &VideoPage::playPause);
    connect(m_stopBtn, &QPushButton::clicked, this, &VideoPage::stopVideo);
    // valueChanged fires for changes made by code as well as by the user. Code that must not cause
    // a seek sets m_positionUpdating around the change.
    connect(m_videoBar, &QSlider::valueChanged, this, &VideoPage::barChanged);
    connect(m_leftBrackBtn, &QPushButton::clicked, this, [this] { setBracket(true); });
    connect(m_rightBrackBtn, &QPushButton::clicked, this, [this] { setBracket(false); });
    // The audio output is made after build(), so the slot reads m_audio when the box is toggled,
    // not now.
    connect(m_mute, &QCheckBox::toggled, this, [this](bool on) { m_audio->setMuted(on); });
    connect(m_frame2SrcBtn, &QPushButton::clicked, this, &VideoPage::copyFrameToSource);
    connect(m_startBtn, &QPushButton::clicked, this, &VideoPage::startEncoding);
    connect(m_stopEncBtn, &QPushButton::clicked, this, &VideoPage::stopEncoding);
    connect(m_pauseBtn, &QPushButton::clicked, this, &VideoPage::pauseEncoding);
    connect(m_resumeBtn, &QPushButton::clicked, this, &VideoPage::resumeEncoding);
    // Comes last because it writes to the widgets created above.
    retranslate();
}

void VideoPage::retranslate()
{
    // The groups have no members and are found by the object names given in build(). A name that
    // does not match is skipped silently and its title stays as it was.
    const auto group = [this](const char *name, int key) {
        if (auto *g = findChild<QGroupBox *>(QLatin1String(name)))
            g->setTitle(insertBlanks(uiText(key).trimmed(), 1, 1));
    };
    group("SourceGroup", 60);
    group("TargetGroup", 61);
    group("SourcePlayGroup", 62);
    group("CodecGroup", 64);
    group("MovieTypeGroup", 65);
    group("EncoderGroup", 77);
    const auto option = [](QAbstractButton *b, int key) { b->setText(QLatin1Char(' ') + uiText(key).trimmed()); };
    m_openBtn->setText(uiText(129));
    m_stopBtn->setText(uiText(270));
    m_frame2SrcBtn->setText(uiText(8));
    option(m_mute, 213);
    option(m_loop, 271);
    option(m_cutClip, 212);
    option(m_encodeText, 148);
    option(m_encodeAscii, 149);
    option(m_preview, 214);
    if (auto *l = findChild<QLabel *>(QStringLiteral("VideoSizeLbl")))
        l->setText(uiText(217));
    if (auto *l = findChild<QLabel *>(QStringLiteral("VidBitLbl")))
        l->setText(uiText(272));
    m_startBtn->setText(uiText(273));
    m_stopEncBtn->setText(uiText(270));
    m_pauseBtn->setText(uiText(274));
    m_resumeBtn->setText(uiText(275));
    m_videoBar->setToolTip(tipText(87));
    m_stopBtn->setToolTip(tipText(110));
    m_leftBrackBtn->setToolTip(tipText(60));
    m_rightBrackBtn->setToolTip(tipText(61));
    m_frame2SrcBtn->setToolTip(tipText(59));
    m_encodeText->setToolTip(tipText(97));
    m_encodeAscii->setToolTip(tipText(98));
    m_codecBox->setToolTip(tipText(41));
    showPlayImage(m_player && m_player->playbackState() == QMediaPlayer::PlayingState);
    // The labels that show values keep them.
    const qint64 position = m_player ? m_player->position() * 1000 : 0;
    // The player's milliseconds become microseconds for formatPTS, and a negative position is
    // shown as zero.
    m_posLbl->setText(uiText(105) + QStringLiteral(": ") + formatPTS(std::max<qint64>(0, position)));
    m_durLbl->setText(uiText(215) + QStringLiteral(": ") + durationText());
    m_frameNrLbl->setText(m_movieDuration > 0
                              ? uiText(53) + QStringLiteral(": %1/%2").arg(m_videoBar->value()).arg(m_videoBar->maximum())
                              : uiText(53) + QStringLiteral(": 0"));
    // The texts of a running or ended encoding are rebuilt from m_lastProgress, so a change of
    // language does not lose the figures.
    m_frameProgLbl->setText(QStringLiteral("%1: %2").arg(uiText(53), QString::number(m_lastProgress.frame)));
    showEncoderProgress();
    if (m_encoding)
        showRemainingTime();
}

QString VideoPage::durationText() const
{
    if (m_movieDuration <= 0)
        return QStringLiteral("00:00:00");
    // In byte mode m_movieDuration holds the file size, which is shown as a grouped number and not
    // as a time.
    return m_byteSeekMode ? formatThousands(m_movieDuration) : formatPTS(m_movieDuration);
}

void VideoPage::takeLibraryLog()
{
    // The libraries write from their own threads; the lines reach the log
    // on this page's thread.
    QPointer<VideoPage> self(this);
    setMovieLogSink([self](const QString &line) {
        QMetaObject::invokeMethod(
            self, [self, line] { if (self) Q_EMIT self->logLine(line); }, Qt::QueuedConnection);
    });
    // Tells the destructor that the sink is this page's to remove.
    m_ownsLibraryLog = true;
}

// The provider is called once at each start of an encoding, on the page's thread, so it can read
// the settings as they stand then. Without a provider default settings are used.
void VideoPage::setArtSettingsProvider(std::function<MovieArtSettings()> provider)
{
    m_artSettings = std::move(provider);
}

// ---------------------------------------------------------------------------
// The player

void VideoPage::openMovieSource()
{
    const QString path = QFileDialog::getOpenFileName(
        this, uiText(129), m_moviePath.isEmpty() ? QDir::homePath() : QFileInfo(m_moviePath).path(),
        uiText(277) + QStringLiteral(" (*.3gp *.asf *.avi *.avm *.avs *.dat *.flv *.mkv *.mov *.mp4 *.mpeg *.mpg "
                       "*.nsv *.ogm *.rm *.rmvb *.tp *.ts *.vob *.wmv *.webm *.3GP *.ASF *.AVI *.FLV *.MKV *.MOV "
                       "*.MP4 *.MPEG *.MPG *.TS *.VOB *.WMV);;")
            + uiText(258));
    // A cancelled dialog gives an empty path and the present movie stays open.
    if (!path.isEmpty())
        openMovie(path);
}

void VideoPage::openMovie(const QString &path)
{
    m_moviePath = path;
    // Clearing these makes the next frame count as the new movie's first: it sets the frame size
    // again and lets fileOpened run.
    m_openReported = false;
    m_frameSize = QSize();
    m_lastFrame = QImage();
    // Lowering the maximum pulls the bar to 0 and fires barChanged. The flag keeps that from
    // seeking in the movie that is still loaded.
    m_positionUpdating = true;
    m_videoBar->setMaximum(0);
    m_positionUpdating = false;
    // The player reports a movie's length only once its pipeline is running,
    // which on a busy machine may come after the first frame; the libraries'
    // own reading of the file tells it at once.
    QString probeError;
    const auto info = probeMovieFile(path, &probeError);
    // -1 stands for an unknown length, which fileOpened tests for. A rotation of 0 makes
    // frameArrived leave the frames as they come.
    m_probedDuration = info ? info->duration : -1;
    m_rotation = info ? info->rotation : 0;
    m_uprightSize = info ? info->frameSize : QSize();
    m_player->setSource(QUrl::fromLocalFile(path));
    // Playback starts at once because the page learns the frame size from the first frame shown.
    m_player->play();
    // A movie can be opened by a call while another is being encoded; the start button then stays
    // off until that run ends.
    m_startBtn->setEnabled(!m_encoding);
    m_encError->clear();
}

// Called once per opened movie, when the first frame shows its size.
void VideoPage::fileOpened()
{
    // A length that arrives after the fall back to byte mode runs this a second time. The real
    // duration then replaces the file size, and the brackets are cleared.
    m_openReported = true;
    m_openTimer.stop();
    // The player's own length comes first, then the probed one, then -1 for unknown. The player's
    // milliseconds are turned into the microseconds used by the rest of the page.
    const qint64 duration = m_player->duration() > 0 ? m_player->duration() * 1000
                            : m_probedDuration > 0   ? m_probedDuration
                                                     : -1;
    Q_EMIT logLine(QStringLiteral("Video duration: %1, frame size: %2x%3")
                       .arg(formatPTS(duration))
                       .arg(m_frameSize.width())
                       .arg(m_frameSize.height()));
    m_movieDuration = duration;
    const qint64 fileSize = QFileInfo(m_moviePath).size();
    // Without any length the file size takes its place: a file of 5000000 bytes gives
    // m_movieDuration = 5000000. The bar then neither seeks nor follows the player. An empty file
    // leaves the duration at -1.
    m_byteSeekMode = duration < 0 && fileSize > 0;
    if (m_byteSeekMode)
        m_movieDuration = fileSize;
    m_durLbl->setText(uiText(215) + QStringLiteral(": ") + durationText());
    m_audio->setMuted(m_mute->isChecked());
    m_frame2SrcBtn->setEnabled(true);
    m_positionUpdating = true;
    // One bar step per pixel: a bar 600 pixels wide runs from 0 to 600. The lower limit of 1 keeps
    // the divisions by the maximum valid for a bar without width.
    m_videoBar->setMaximum(std::max(1, m_videoBar->width()));
    resetSelection();
    m_videoBar->setValue(0);
    m_positionUpdating = false;
    // The frame size is known now, so the panel can take the movie's aspect.
    fitSourcePanel();
    for (QPushButton *b : {m_playBtn, m_stopBtn, m_leftBrackBtn, m_rightBrackBtn})
        b->setEnabled(true);
}

void VideoPage::frameArrived(const QVideoFrame &frame)
{
    // Stopping the player sends an empty frame. Skipping it keeps m_lastFrame, so the last picture
    // can still be copied after a stop.
    if (!frame.isValid())
        return;
    // For a turn of 90 or 270 degrees the frame's aspect is compared with the upright one. With an
    // upright size of 1080x1920, a 1920x1080 frame does not match (the fitted size is about
    // 607x1080) and is turned, while a 1080x1920 frame matches and is left alone.
    m_lastFrame = frame.toImage();
    // A movie filmed on its side is shown upright, as its art is made. The
    // player's pipeline turns it itself where it can; a frame that still
    // lies on its side is turned here.
    if (m_rotation % 180 && !m_lastFrame.isNull()
        && m_lastFrame.size() != m_uprightSize.scaled(m_lastFrame.size(), Qt::KeepAspectRatio))
        m_lastFrame = m_lastFrame.transformed(QTransform().rotate(m_rotation));
    // Taken after the turning, so the panel's aspect and the frame size requested from the encoder
    // are those of the upright picture.
    if (m_frameSize.isEmpty())
        m_frameSize = m_lastFrame.size();
    m_panel->show(m_lastFrame);
    // The movie counts as open once a frame and the duration are known;
    // a stream that reports no duration is opened a little later in byte mode.
    if (!m_openReported && m_player->duration() > 0)
        fileOpened();
    else if (!m_openReported && !m_openTimer.isActive())
        m_openTimer.start();
}

void VideoPage::positionChanged(qint64 ms)
{
    const qint64 pts = ms * 1000;
    // The time label follows the player even when the bar cannot, as in byte mode or before the
    // length is known.
    if (pts >= 0)
        m_posLbl->setText(uiText(105) + QStringLiteral(": ") + formatPTS(pts));
    if (pts < 0 || m_movieDuration <= 0 || m_positionUpdating || m_byteSeekMode)
        return;
    if (m_videoBar->isSliderDown())
        return; // the user drags the bar
    m_positionUpdating = true;
    // At 30 s of a 120 s movie with a maximum of 600 the bar goes to 150. The flag keeps
    // barChanged from sending that rounded place back to the player as a seek.
    m_videoBar->setValue(int(pts * m_videoBar->maximum() / m_movieDuration));
    m_positionUpdating = false;
    m_frameNrLbl->setText(uiText(53) + QStringLiteral(": %1/%2").arg(m_videoBar->value()).arg(m_videoBar->maximum()));
}

void VideoPage::stateChanged()
{
    // The 250 ms margin allows for a player that stops slightly early: with a length of 60000 ms
    // an unasked stop at 59800 counts as the end, one at 50000 does not.
    const QMediaPlayer::PlaybackState state = m_player->playbackState();
    // The player may report its stop at the end before it reports the end:
    // a stop nobody asked for at the last frame is the end.
    const bool ended = m_player->mediaStatus() == QMediaPlayer::EndOfMedia
                       || (state == QMediaPlayer::StoppedState && !m_stopAsked && m_player->duration() > 0
                           && m_player->position() >= m_player->duration() - 250);
    // A new run of playback forgets the last end and the last requested stop. The stall position
    // of -1 matches no real position, so the first check cannot report a stall.
    if (state == QMediaPlayer::PlayingState) {
        m_endHandled = false;
        m_stopAsked = false;
        m_stallPosition = -1;
        m_stallTimer.start();
    }
    if (ended && m_endHandled)
        return; // both the stop and the end status tell of it
    m_endHandled = m_endHandled || ended;
    if (ended) {
        Q_EMIT logLine(QStringLiteral("Player state = psEnd"));
    } else if (state == QMediaPlayer::PlayingState) {
        Q_EMIT logLine(m_wasPlaying ? QStringLiteral("Player state = psResume") : QStringLiteral("Player state = psPlay"));
    } else if (state == QMediaPlayer::PausedState) {
        Q_EMIT logLine(QStringLiteral("Player state = psPause"));
    } else {
        Q_EMIT logLine(QStringLiteral("Player state = psStop"));
    }
    // Set after the log line above, so the first start is logged as psPlay and later ones as
    // psResume until a stop clears it.
    if (state == QMediaPlayer::PlayingState)
        m_wasPlaying = true;
    if (ended || state == QMediaPlayer::StoppedState) {
        // A loop goes straight back to the start and returns, so the panel, the bar and
        // m_wasPlaying are not reset between rounds.
        if (ended && m_loop->isChecked()) {
            m_player->setPosition(0);
            m_player->play();
            return;
        }
        if (ended) {
            // Set before stop(), so that the stopped state it brings is not taken for another end
            // of the movie.
            m_stopAsked = true;
            m_player->stop();
        }
        m_wasPlaying = false;
        m_panel->clear();
        // The bar returns to 0 for display alone; without the flag barChanged would seek and pause
        // the stopped player.
        m_positionUpdating = true;
        m_videoBar->setValue(0);
        m_positionUpdating = false;
        m_posLbl->setText(uiText(105) + QStringLiteral(": 00:00:00"));
    }
    showPlayImage(state == QMediaPlayer::PlayingState);
    if (state == QMediaPlayer::PausedState)
        m_positionUpdating = false;
}

void VideoPage::playPause()
{
    if (m_moviePath.isEmpty())
        return;
    const QMediaPlayer::PlaybackState state = m_player->playbackState();
    if (state == QMediaPlayer::PlayingState) {
        m_player->pause();
        Q_EMIT logLine(QStringLiteral("PAUSED"));
    } else if (state == QMediaPlayer::PausedState) {
        m_player->play();
        Q_EMIT logLine(QStringLiteral("RESUMING"));
    } else {
        // Stopped or at the end: the movie starts again.
        Q_EMIT logLine(QStringLiteral("OpenFFPlayerFile"));
        if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
            m_player->setPosition(0);
        m_player->play();
        Q_EMIT logLine(QStringLiteral("PLAYING"));
    }
}

void VideoPage::stopVideo()
{
    // Marks the stop as asked for. A stop in the last 250 ms would otherwise count as the end and
    // start the movie again when looping is on. The clearing of panel and bar follows in
    // stateChanged.
    m_stopAsked = true;
    m_player->stop();
}

void VideoPage::checkStall()
{
    // The timer ends itself on pause or stop; stateChanged starts it again with the next playback.
    if (m_player->playbackState() != QMediaPlayer::PlayingState) {
        m_stallTimer.stop();
        return;
    }
    const qint64 position = m_player->position();
    // A stall needs two equal readings in a row while an audio output is set. The first check
    // after a start just stores the position, so the switch to silent play comes at the second
    // check at the earliest, about 1.4 s in.
    if (position != m_stallPosition || !m_player->audioOutput()) {
        m_stallPosition = position;
        return;
    }
    // The sound holds the picture: play on without it from here.
    Q_EMIT logLine(QStringLiteral("The sound cannot be played on this machine; the movie plays without sound."));
    m_stallTimer.stop();
    m_player->setAudioOutput(nullptr);
    // The movie is loaded again without the audio output and returns to where it stood.
    // m_openReported stays set, so outside byte mode this does not run fileOpened again and the
    // brackets survive.
    const QUrl source = m_player->source();
    m_player->setSource(QUrl());
    m_player->setSource(source);
    m_player->setPosition(position);
    m_player->play();
}

void VideoPage::barChanged(int value)
{
    // openMovie sets the maximum to 0, and both divisions below need at least 1.
    const int maximum = std::max(1, m_videoBar->maximum());
    if (!m_positionUpdating && m_movieDuration > 0 && !m_byteSeekMode) {
        // A value of 150 out of 600 in a movie of 120000000 microseconds gives 30000000, and the
        // last division makes that the player's 30000 ms.
        m_player->setPosition(qint64(value) * m_movieDuration / maximum / 1000);
        // A stopped player shows nothing; paused at the position it shows
        // that frame, so the brackets can be set by eye.
        if (m_player->playbackState() == QMediaPlayer::StoppedState) {
            m_player->pause();
            m_player->setPosition(qint64(value) * m_movieDuration / maximum / 1000);
        }
    }
    // Kept up to date for moves by the player and by the user, as setBracket takes its times from
    // here. The time is as coarse as the bar: 120 s over 600 steps gives steps of 0.2 s. In byte
    // mode it is a byte offset.
    m_currentPts = std::llround(double(value) / maximum * double(m_movieDuration));
    m_frameNrLbl->setText(uiText(53) + QStringLiteral(": %1/%2").arg(value).arg(m_videoBar->maximum()));
}

void VideoPage::seekBar(int position)
{
    // Goes through barChanged, so it seeks as a drag by the user does. The slider limits the value
    // to its range, and setting the present value does nothing.
    m_videoBar->setValue(position);
}

void VideoPage::setBracket(bool left)
{
    if (left) {
        m_selStart = m_videoBar->value();
        m_startTime = m_currentPts;
        // An end of 0 means that no right bracket is set: the section then runs to the end of the
        // movie. With a right bracket alone the start stays at 0, the beginning.
        if (m_selEnd == 0) {
            m_endTime = m_movieDuration;
            m_selEnd = m_videoBar->maximum();
        }
    } else {
        m_selEnd = m_videoBar->value();
        m_endTime = m_currentPts;
    }
    // Both times must be in place before the cut box is judged by them.
    updateCutClip();
    layoutSelectionBars();
}

void VideoPage::updateCutClip()
{
    // The box is enabled for a start before the end. The tick is taken away here but not put back,
    // so a section made valid again has to be ticked anew.
    m_cutClip->setEnabled(m_startTime < m_endTime);
    if (!movie::bracketsMakeSection(m_startTime, m_endTime))
        m_cutClip->setChecked(false);
}

std::array<int, 3> VideoPage::sectionWidths(int panelWidth, qint64 selStart, qint64 selEnd, qint64 maximum)
{
    // Without a bar range, as after resetSelection, the section takes the whole width.
    if (maximum <= 0)
        return {0, panelWidth, 0};
    // A panel of 300 with a section from 150 to 450 out of 600 gives 75, 150 and 75. The last part
    // is what remains, so rounding leaves no gap at the right edge.
    const int left = int(std::lround(double(panelWidth) * selStart / maximum));
    const int sel = int(std::lround(double(panelWidth) * (selEnd - selStart) / maximum));
    return {left, sel, panelWidth - sel - left};
}

void VideoPage::layoutSelectionBars()
{
    // The bars hold copies of the section and the bar's maximum, so this has to run after a
    // bracket moves.
    m_bars->selStart = m_selStart;
    m_bars->selEnd = m_selEnd;
    m_bars->maximum = m_videoBar->maximum();
    m_bars->update();
}

QRect VideoPage::sourcePanelRect(QSize group, int barHeight, QSize frame)
{
    // s(30) leaves s(15) on either side; s(47) covers the s(32) above the panel, where the group's
    // title sits, and the space below.
    const int w = group.width() - s(30);
    const int h = group.height() - barHeight - s(47);
    int pw = std::max(1, w), ph = std::max(1, h);
    // A frame wider than the space keeps the width and loses height, otherwise the reverse. In a
    // space of 400x330 a 1920x1080 frame gives 400x225, and with bars of 6 the result is 231 high.
    // Without a frame size the whole space is used.
    if (frame.width() > 0 && frame.height() > 0) {
        if (double(frame.width()) / frame.height() > double(pw) / ph)
            ph = roundHalfEven(double(frame.height()) * pw / frame.width());
        else
            pw = roundHalfEven(double(frame.width()) * ph / frame.height());
    }
    // An extreme aspect can round one side to 0, so both are held at 1 or more.
    pw = std::max(1, pw);
    ph = std::max(1, ph);
    const int left = s(15) + (w - pw) / 2;
    const int top = s(32) + (h - (ph + barHeight)) / 2;
    return QRect(left, top, pw, ph + barHeight);
}

void VideoPage::fitSourcePanel()
{
    const int barHeight = m_bars->height();
    const QRect r = sourcePanelRect(m_sourceGroup->size(), barHeight, m_frameSize);
    m_sourcePanel->setGeometry(r);
    // Panel and bars are placed relative to m_sourcePanel, hence the origin at 0: the picture
    // above, the bars on the last rows.
    m_panel->setGeometry(0, 0, r.width(), r.height() - barHeight);
    m_bars->setGeometry(0, r.height() - barHeight, r.width(), barHeight);
}

bool VideoPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sourceGroup && event->type() == QEvent::Resize)
        fitSourcePanel();
    // The resize is watched and not consumed, so the group still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void VideoPage::showPlayImage(bool pause)
{
    // Picture, name and tooltip tell what the next click does, so `pause` is true while the movie
    // plays.
    m_playBtn->setIcon(playIcon(pause));
    m_playBtn->setAccessibleName(pause ? uiText(274) : uiText(276));
    m_playBtn->setToolTip(pause ? tipText(149) : tipText(89));
}

void VideoPage::showRemainingTime()
{
    m_remainingLbl->setText(msgText(17) + QStringLiteral(": ") + remainingTimeText());
}

QString VideoPage::remainingTimeText() const
{
    // Ended pauses are taken off the clock, as they would make the encoder look slower than it is.
    // Before the first encoding the clock is invalid and no time counts as spent.
    const qint64 elapsed = m_encodeClock.isValid() ? m_encodeClock.elapsed() - m_pausedMs : 0;
    const qint64 left = remainingSeconds(m_lastProgress.time, m_lastProgress.total, elapsed);
    // A negative result means that no estimate is possible yet, and a message takes the place of
    // the time.
    return left < 0 ? msgText(310) : minutesSeconds(left);
}

// If 30 s of a 120 s movie took 15000 ms, the other 90 s need 15000 * 90 / 30 = 45000 ms, so 45 is
// returned. `done` and `total` share one unit, which cancels out.
qint64 VideoPage::remainingSeconds(qint64 done, qint64 total, qint64 elapsedMs)
{
    if (total <= 0 || done <= 0 || elapsedMs <= 0)
        return -1;
    if (done >= total)
        return 0;
    // At the rate so far: the time spent on each microsecond of movie.
    return qint64(std::llround(double(elapsedMs) * double(total - done) / double(done) / 1000.0));
}

void VideoPage::resetSelection()
{
    // Equal start and end times mean no section, so the call to updateCutClip below disables the
    // cut box.
    m_selStart = m_startTime = m_endTime = m_selEnd = 0;
    m_bars->selStart = m_bars->selEnd = m_bars->maximum = 0; // the whole width
    m_bars->update();
    updateCutClip();
}

bool VideoPage::copyFrameToSource()
{
    // In byte mode the duration is the file size, so frames of a movie without a known length can
    // be copied too.
    if (m_movieDuration <= 0 || m_lastFrame.isNull())
        return false;
    const QString folder = m_picturesFolder.isEmpty() ? QDir::tempPath() : m_picturesFolder;
    // The name is fixed, so each copy replaces the one before it in the same folder.
    const QString path = QDir(folder).filePath(QStringLiteral("temp~.bmp"));
    if (!m_lastFrame.convertToFormat(QImage::Format_RGB32).save(path, "BMP")) {
        Q_EMIT logLine(QStringLiteral("The frame cannot be saved as %1").arg(path));
        return false;
    }
    // Sent after the file has been written, so a receiver can load it at once.
    Q_EMIT frameToSource(path);
    return true;
}

// ---------------------------------------------------------------------------
// The encoder

void VideoPage::setEncoderButtons(bool running)
{
    // No other movie can be picked with the button during a run. Resume is off in both states,
    // because a run starts unpaused and pauseEncoding is what enables it.
    m_openBtn->setEnabled(!running);
    m_startBtn->setEnabled(!running && !m_moviePath.isEmpty());
    m_stopEncBtn->setEnabled(running);
    m_pauseBtn->setEnabled(running);
    m_resumeBtn->setEnabled(false);
}

void VideoPage::startEncoding()
{
    if (m_encoding || m_moviePath.isEmpty())
        return;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier thread is
    // joined before m_encoderThread is set again.
    joinEncoder();
    setEncoderButtons(true);
    m_encError->clear();
    // Used while m_encoding is still false, so giving the buttons back is enough to return to
    // idle. The message also goes out with encodingEnded.
    auto fail = [this](const QString &line, const QString &message) {
        // A failed start goes back to idle and says why.
        Q_EMIT logLine(line + message);
        m_encError->setText(message);
        setEncoderButtons(false);
        Q_EMIT encodingEnded(false, message);
    };
    QString error;
    const auto info = probeMovieFile(m_moviePath, &error);
    if (!info)
        return fail(QStringLiteral("***File load error: "), error);
    if (info->videoStream < 0)
        return fail(QStringLiteral("***File open error: "),
                    msgText(194).arg(m_moviePath));

    OutputRequest request;
    request.sourcePath = m_moviePath;
    request.formatIndex = m_codecBox->currentIndex();
    request.sizeIndex = m_sizeBox->currentIndex();
    request.bitrateText = m_bitrate->text();
    // The brackets are passed on in any case; this flag says whether they count. A tick on a
    // disabled box does not.
    request.cutClip = m_cutClip->isEnabled() && m_cutClip->isChecked();
    request.startTime = m_startTime;
    request.endTime = m_endTime;
    request.videoStream = info->videoStream;
    request.audioStream = info->audioStream;
    request.processors = encoderThreads(); // the encoder's share of the thread budget
    // The size of the frames shown is preferred; the probed size serves when no frame has arrived
    // yet.
    request.movieFrameSize = m_frameSize.isEmpty() ? info->frameSize : m_frameSize;
    request.sourcePlays = info->plays;
    const QString inputOptions = inputOptionText(info->forcedFormat);
    Q_EMIT logLine(QStringLiteral("IO: ") + inputOptions);
    // Mute is the player's alone: the new movie keeps its sound.
    const OutputOptions options = outputOptions(request);
    Q_EMIT logLine(QStringLiteral("OO: ") + options.text);
    // The option texts are tried here, before any thread exists, so a bad one ends as a failed
    // start.
    if (!parseOptionTexts(inputOptions, options.text, &error))
        return fail(QStringLiteral("***Cannot do convert, error: "), error);

    MovieArtSettings settings = m_artSettings ? m_artSettings() : MovieArtSettings();
    // The choice on this page replaces the type that the provider gave. A mosaic needs text to
    // draw with, so empty text stops the start, while ASCII art is let through.
    settings.type = m_encodeAscii->isChecked() ? MovieArtType::Ascii : MovieArtType::Mosaic;
    if (settings.type == MovieArtType::Mosaic && settings.text.isEmpty())
        return fail(QStringLiteral("***Cannot do convert, error: "),
                    msgText(307));
    m_renderer = std::make_unique<MovieFrameRenderer>(std::move(settings));
    // Renderer and encoder are members so that they outlive this call. Replacing them is possible
    // because joinEncoder has made sure that no thread still uses the old ones.
    m_encoder = std::make_unique<MovieEncoder>();
    m_outputPath = options.fileName;
    m_encoding = true;
    // The state of the last run is cleared before showRemainingTime, which would otherwise
    // estimate from old progress.
    m_encodeFinished = false;
    m_progress->setValue(0);
    m_lastProgress = EncodeProgress();
    m_pausedMs = 0;
    m_encodeClock.start();
    showRemainingTime();
    m_remainingTimer.start();

    EncodeJob job;
    job.inputPath = m_moviePath;
    job.inputOptions = inputOptions;
    job.outputPath = options.fileName;
    job.outputOptions = options.text;
    job.render = m_renderer->function();
    job.workers = processorCount();
    QPointer<VideoPage> self(this);
    // The callbacks capture a QPointer and post their work to the page's thread, where the pointer
    // is tested again; a page deleted in the meantime is left alone.
    job.progress = [self](const EncodeProgress &p) {
        QMetaObject::invokeMethod(
            self, [self, p] { if (self) self->encoderProgress(p); }, Qt::QueuedConnection);
    };
    // "Preview" is read for every frame: ticking it during the encoding
    // shows the next frame, clearing it keeps the last one on show.
    std::shared_ptr<std::atomic<bool>> preview = m_previewOn;
    // The tick is read twice: the atomic saves queuing frames nobody sees, and the check box on
    // the page's thread drops a frame that was queued before the tick was cleared.
    job.frameDone = [self, preview](const QImage &frame, qint64) {
        if (preview->load())
            QMetaObject::invokeMethod(
                self, [self, frame] { if (self && self->m_preview->isChecked()) self->m_target->setPixmap(QPixmap::fromImage(frame).scaled(self->m_target->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)); },
                Qt::QueuedConnection);
    };
    job.log = [self](const QString &line) {
        QMetaObject::invokeMethod(
            self, [self, line] { if (self) Q_EMIT self->logLine(line); }, Qt::QueuedConnection);
    };
    // A bare pointer is enough for the thread: m_encoder is replaced or destroyed after
    // joinEncoder has run, in startEncoding and in the destructor.
    movie::MovieEncoder *encoder = m_encoder.get();
    m_encoderThread = std::thread([self, encoder, job] {
        const EncodeOutcome outcome = runMovieEncoder(*encoder, job);
        // Posted as the thread's last act, so encoderEnded can join it with next to no wait.
        QMetaObject::invokeMethod(
            self, [self, outcome] { if (self) self->encoderEnded(outcome); }, Qt::QueuedConnection);
    });
}

void VideoPage::encoderProgress(const EncodeProgress &p)
{
    // Kept for the timer and for retranslate, which rebuild their texts from it between reports.
    m_lastProgress = p;
    Q_EMIT statusText(msgText(308).arg(p.frame).arg(p.bytes).arg(p.time));
    m_frameProgLbl->setText(QStringLiteral("%1: %2").arg(uiText(53), QString::number(p.frame)));
    // Without a total the bar stays where it is. At 45000000 of 180000000 it shows 25, and the
    // clamp holds it at 100 if the time runs past the total.
    if (p.total > 0)
        m_progress->setValue(int(std::clamp<qint64>(p.time * 100 / p.total, 0, 100)));
    showEncoderProgress();
}

void VideoPage::showEncoderProgress()
{
    const EncodeProgress &p = m_lastProgress;
    // A finished run shows 100% whatever its last report said. A stopped or failed one falls
    // through to the figures it reached, and an idle page without frames shows the bare caption.
    if (m_encodeFinished && !m_encoding) {
        m_progLbl->setText(msgText(82) + QStringLiteral(": 100%"));
        return;
    }
    if (!m_encoding && p.frame == 0) {
        m_progLbl->setText(msgText(82) + QStringLiteral(": "));
        return;
    }
    const QString percent = p.total <= 0 ? msgText(310) : QString::number(p.time * 100 / p.total) + QLatin1Char('%');
    m_progLbl->setText(msgText(309).arg(percent).arg(p.time / 1000000));
}

void VideoPage::encoderEnded(const EncodeOutcome &outcome)
{
    joinEncoder();
    // Cleared before showEncoderProgress below, which picks its text by this flag and
    // m_encodeFinished.
    m_encoding = false;
    m_remainingTimer.stop();
    m_remainingLbl->clear();
    Q_EMIT statusText(QString());
    setEncoderButtons(false);
    // A finished movie leaves the bar full; a stopped or failed one empties
    // it (the label keeps how far it came).
    m_encodeFinished = outcome.finished;
    m_progress->setValue(outcome.finished ? 100 : 0);
    showEncoderProgress();
    if (!outcome.ok()) {
        Q_EMIT logLine(outcome.error);
        m_encError->setText(outcome.error);
    } else {
        Q_EMIT logLine(QStringLiteral("Written: %1 (%2 frames)").arg(m_outputPath, QString::number(outcome.frames)));
    }
    // The second value is the new movie's path on success and the error text otherwise.
    Q_EMIT encodingEnded(outcome.ok(), outcome.ok() ? m_outputPath : outcome.error);
}

void VideoPage::stopEncoding()
{
    // Switched off at once, as the encoder may take a moment to end and a second press would add
    // nothing.
    m_stopEncBtn->setEnabled(false);
    if (m_encoder && m_encoding)
        m_encoder->stop(); // the end event brings the page back to idle
    else
        setEncoderButtons(false);
}

void VideoPage::pauseEncoding()
{
    if (!m_encoder || !m_encoding)
        return;
    m_pauseBtn->setEnabled(false);
    m_resumeBtn->setEnabled(true);
    m_encoder->pause();
    // Measures this pause, so that resumeEncoding can add it to m_pausedMs.
    m_pauseClock.start();
}

void VideoPage::resumeEncoding()
{
    if (!m_encoder || !m_encoding)
        return;
    m_pauseBtn->setEnabled(true);
    m_resumeBtn->setEnabled(false);
    m_encoder->resume();
    if (m_pauseClock.isValid())
        m_pausedMs += m_pauseClock.elapsed();
    // Invalidated so that another resume without a pause in between does not count the same time
    // twice.
    m_pauseClock.invalidate();
}

void VideoPage::joinEncoder()
{
    // Without a running or unjoined thread this does nothing, so callers need no check. It must
    // not be called on the encoder's own thread, which cannot join itself.
    if (m_encoderThread.joinable())
        m_encoderThread.join();
}

} // namespace gm::app
