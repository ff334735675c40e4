/*
 * Plays one sound file at a time through one output and shows its levels as bars. PlayFile closes
 * the earlier file, opens a decoder as stream_ or module_ by the file's ending and starts output_,
 * which then gets its frames from the open decoder through Feed::pull. UpdateStat_Timer reads the
 * same decoder for positions and levels, sends them as signals and redraws the boxes in Vu, while
 * AutoLoop_Timer rewinds music at loopTime_. StopFile clears both decoder pointers, so at most one
 * is set, and it stops the output before it frees a decoder.
 */
#include "app/about/mplay.h"

#include "app/about/colorfader.h"
#include "app/controls/twips.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QtDebug>

#include <cmath>

using tarnell::controls::nearest;
namespace audio = tarnell::audio;

// --- VU boxes -------------------------------------------------------------------------------------

VuBox::VuBox(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers the box with image_, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An explicit hide keeps the box hidden when its parent is shown; it takes setVisible to bring
    // it up.
    hide();
}

// A top equal to the height gives a rectangle below the last image row, so a silent channel leaves
// the box black. A QRect made from two points includes both corners; the painter clips the extra
// column and row.
void VuBox::drawBar(int top)
{
    image_.fill(Qt::black);
    QPainter p(&image_);
    p.fillRect(QRect(QPoint(0, top), QPoint(width(), height())), fore_);
    p.end();
    update();
}

void VuBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void VuBox::resizeEvent(QResizeEvent*)
{
    // At least 1 by 1, because a QPainter cannot open the null image that an empty size would
    // give.
    image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(Qt::black);
}

void VuBox::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    Q_EMIT clicked();
}

// --- the player -----------------------------------------------------------------------------------

MPLAY::MPLAY(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    UpdateStat.setInterval(25);
    AutoLoop.setInterval(1000);
    connect(&UpdateStat, &QTimer::timeout, this, &MPLAY::UpdateStat_Timer);
    connect(&AutoLoop, &QTimer::timeout, this, &MPLAY::AutoLoop_Timer);
    // This first box stays for the whole life of the control: SetVuVisual and Layout use Vu[0]
    // without a check.
    auto* first = new VuBox(this);
    connect(first, &VuBox::clicked, this, &MPLAY::Layout);
    Vu << first;
}

MPLAY::~MPLAY()
{
    // The sound system closes; the files go with the control.
    if (soundReady_ && output_)
        output_->stop();
    // Freed here, while feed_ and the decoders still exist, since members are destroyed after this
    // body.
    output_.reset();
}

qint64 MPLAY::Feed::pull(std::int16_t* buffer, qint64 frames)
{
    audio::Decoder* decoder = owner_.openDecoder();
    if (!decoder)
        return 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 done = decoder->pull(buffer, frames);
    if (done > 0) {
        // The playing time of the decoded frames: 441 frames at 44100 Hz last 10 ms, so 1 ms of
        // decoding is a load of 10 percent.
        const double audioNs = double(done) * 1e9 / decoder->sampleRate();
        const double load = 100.0 * double(clock.nsecsElapsed()) / audioNs;
        // A running average that takes a fifth of the new value: from 0, two loads of 10 give 2
        // and then 3.6.
        owner_.cpuLoad_ = owner_.cpuLoad_ * 0.8 + load * 0.2;
    }
    return done;
}

audio::Decoder* MPLAY::openDecoder() const
{
    if (stream_)
        return stream_.get();
    return module_.get();
}

void MPLAY::InitSound()
{
    if (!output_)
        output_ = audio::createOutput();
    soundReady_ = true;
}

void MPLAY::stopTimers()
{
    UpdateStat.stop();
    AutoLoop.stop();
}

bool MPLAY::PlayFile(const QString& lzFileName, qint32 LoopAtTimePos, bool StreamWavMpgLoop)
{
    paused_ = false;
    if (stream_ || module_)
        StopFile();
    InitSound();
    // Three characters are compared, so two-letter endings are listed with their dot: "song.xm"
    // gives ".xm".
    const QString ending = lzFileName.right(3).toLower();
    static const QStringList streams = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("mp2"),
                                        QStringLiteral("mpg"), QStringLiteral("iff"), QStringLiteral(".au"),
                                        QStringLiteral("wma"), QStringLiteral("asf")};
    static const QStringList music = {QStringLiteral("mod"), QStringLiteral("s3m"), QStringLiteral(".xm"),
                                      QStringLiteral(".it"), QStringLiteral("mid"), QStringLiteral("rmi"),
                                      QStringLiteral("sgt"), QStringLiteral("dat")};
    if (streams.contains(ending)) {
        stream_ = audio::StreamDecoder::open(lzFileName, StreamWavMpgLoop);
        // A stream whose format the output refuses stays open and still counts as played; false is
        // for a file that does not open.
        if (stream_ && output_ && !output_->start(feed_, stream_->sampleRate(), stream_->channels()))
            qWarning("The sound output does not take the format of %s", qPrintable(lzFileName));
        // Also run when the file did not open: NumberOfChannels is then -1 and the boxes shrink to
        // the first one.
        SetVuVisual();
        return stream_ != nullptr;
    }
    if (music.contains(ending)) {
        module_ = audio::ModuleDecoder::open(lzFileName);
        if (!module_)
            return false;
        if (!output_ || !output_->start(feed_, module_->sampleRate(), module_->channels()))
            return false; // the module stays loaded
        songPlaying_ = true;
        SetVuVisual();
        // 0 or less means no restart, so the timer is not started. A stream ignores this time and
        // has its own loop flag instead.
        loopTime_ = LoopAtTimePos;
        if (loopTime_ > 0)
            AutoLoop.start();
        return true;
    }
    return false;
}

// The stream part does not return: it falls through to the module check, which gives false because
// a stream and a module are not open together. Both timers stop too, so a host that wants status
// events has to turn them on again after a file was replaced.
bool MPLAY::StopFile()
{
    if (stream_) {
        if (output_)
            output_->stop();
        stream_.reset();
        stopTimers();
    }
    if (!module_)
        return false;
    stopTimers();
    if (output_)
        output_->stop();
    songPlaying_ = false;
    module_.reset();
    return true;
}

void MPLAY::AutoLoop_Timer()
{
    try {
        // The timer is set to one second, so with loopTime_ at 5000 the restart can come about a
        // second after that point.
        if (loopTime_ > 0 && CurTime() >= loopTime_ && module_) {
            module_->rewind();
            songPlaying_ = true;
        }
    } catch (const std::exception& e) {
        // Stopped before it is told, so a failing restart is told once.
        AutoLoop.stop();
        qWarning("The music restart failed: %s", e.what());
    }
}

void MPLAY::UpdateStat_Timer()
{
    // Caught here so that no exception leaves a slot that Qt's event loop has called.
    try {
        if (stream_)
            Q_EMIT StreamStats(QVariant(StreamPosition()), QVariant(StreamTime()));
        else
            Q_EMIT Stats(IsPlaying(), CurTime(), CurCPUUsage(), paused_, CurRow(), CurPattern());
        if (vuMeter_ && vuChannels_ >= 0) {
            for (int c = 0; c < Vu.size(); ++c) {
                VuBox* box = Vu[c];
                const double h = box->height();
                // In a box of 100 px, a level of 0.2 becomes 51 of 255 and a bar of 20 px. That is
                // under 40 percent of the height, so vuOffsetAdd_ stretches it: 0.5 adds 10 px and
                // the bar starts at row 70.
                const qint64 level = nearest(double(CurVu(c)) * 255.0);
                const qint64 bar = nearest(h / 255.0 * double(level));
                const float forty = float(h / 100.0 * 40.0);
                const double stretch = forty > float(bar) ? double(vuOffsetAdd_) : 0.0;
                box->drawBar(int(std::lround(h - double(bar) - double(bar) * stretch)));
            }
        }
    } catch (const std::exception& e) {
        qWarning("The player's status tick failed: %s", e.what());
    }
}

// Keeps the first box, deletes the others and builds one for each further channel. New boxes start
// hidden, so visibility is set for the whole list at the end.
void MPLAY::SetVuVisual()
{
    vuChannels_ = NumberOfChannels();
    while (Vu.size() > 1)
        delete Vu.takeLast();
    if (vuChannels_ >= 0) {
        ColorFader fader;
        fader.setSteps(vuChannels_);
        fader.setStartColor(0xFFFF);
        fader.setEndColor(0xFF);
        // The low byte is red, so the fade runs from yellow (0xFFFF) to red (0xFF).
        const auto colour = [](qint32 c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); };
        Vu[0]->setForeColor(colour(fader.GetNextColor()));
        for (int i = 1; i <= NumberOfChannels() - 1; ++i) {
            auto* box = new VuBox(this);
            connect(box, &VuBox::clicked, this, &MPLAY::Layout);
            box->setForeColor(colour(fader.GetNextColor()));
            Vu << box;
        }
    }
    for (VuBox* box : std::as_const(Vu))
        box->setVisible(vuMeter_);
    Layout();
}

void MPLAY::Layout()
{
    const QRect inner = contentsRect();
    // 0 channels would divide by zero and -1 means no open file; both give the first box the whole
    // area. Otherwise widths are rounded: 100 px for 3 channels gives 33 each and leaves one
    // column uncovered.
    if (vuChannels_ != -1 && vuChannels_ != 0) {
        const int width = int(nearest(double(inner.width()) / vuChannels_));
        for (int i = 0; i < Vu.size(); ++i)
            Vu[i]->setGeometry(inner.left() + width * i, inner.top(), width, inner.height());
    } else {
        Vu[0]->setGeometry(inner);
    }
}

void MPLAY::resizeEvent(QResizeEvent*) { Layout(); }

QString MPLAY::SongTitle() const { return module_ ? module_->title() : QString(); }

qint32 MPLAY::MasterVolume() const { return module_ ? module_->masterVolume() : -1; }

void MPLAY::setMasterVolume(qint32 nNewVolume)
{
    if (module_)
        module_->setMasterVolume(nNewVolume);
}

// A stream has one volume, kept as channel 0, and gives 0 for the others. -1 tells that no file is
// open.
qint32 MPLAY::GlobalVolume(qint32 channel) const
{
    if (stream_)
        return channel == 0 ? stream_->volume() : 0;
    if (module_)
        return qMax(0, module_->channelVolume(channel));
    return -1;
}

void MPLAY::setGlobalVolume(qint32 channel, qint32 nNewVolume)
{
    if (stream_ && channel == 0)
        stream_->setVolume(nNewVolume);
    else if (module_)
        module_->setChannelVolume(channel, nNewVolume);
}

// For music alone; setStreamPause handles a stream and leaves paused_ as it is.
void MPLAY::setPauseModule(bool sPause)
{
    if (!module_)
        return;
    if (output_)
        output_->setPaused(sPause);
    paused_ = sPause;
}

void MPLAY::setPause(bool nPause) { setPauseModule(nPause); }

qint32 MPLAY::CurTime() const { return module_ ? qint32(module_->timeMs()) : 0; }

bool MPLAY::IsPlaying() const { return module_ && songPlaying_ && !module_->ended(); }

bool MPLAY::StreamIsPlaying() const { return stream_ && !stream_->ended(); }

float MPLAY::CurVu(qint32 channel) const
{
    const audio::Decoder* d = openDecoder();
    return d ? d->vu(channel) : 0.0f;
}

qint32 MPLAY::CurCPUUsage() const { return qint32(nearest(cpuLoad_)); }

// Drops the output but keeps the open file and the timers. InitSound creates a new output in the
// next PlayFile.
void MPLAY::CloseObject()
{
    if (soundReady_ && output_) {
        output_->stop();
        output_.reset();
        songPlaying_ = false;
    }
    soundReady_ = false;
}

// Cut to INT32_MAX, so a stream longer than 2147483647 bytes does not wrap to a negative length.
qint32 MPLAY::StreamLength() const { return stream_ ? qint32(qMin<qint64>(stream_->lengthBytes(), INT32_MAX)) : 0; }

bool MPLAY::StreamIsPaused() const { return stream_ && output_ && output_->isPaused(); }

qint32 MPLAY::StreamPosition() const
{
    return stream_ ? qint32(qMin<qint64>(stream_->positionBytes(), INT32_MAX)) : 0;
}

qint32 MPLAY::StreamTime() const { return stream_ ? qint32(qMin<qint64>(stream_->timeMs(), INT32_MAX)) : 0; }

void MPLAY::setStreamPause(bool nPause)
{
    if (stream_ && output_)
        output_->setPaused(nPause);
}

qint32 MPLAY::CurRow() const { return module_ ? module_->currentRow() : 0; }
qint32 MPLAY::CurPattern() const { return module_ ? module_->currentPattern() : 0; }
qint32 MPLAY::NumberOfPatterns() const { return module_ ? module_->numPatterns() : 0; }
QString MPLAY::CurType() const { return module_ ? QString::number(module_->typeNumber()) : QString(); }
qint32 MPLAY::NumberOfSamples() const { return module_ ? module_->numSamples() : 0; }

qint32 MPLAY::sample(qint32 SampleNo) const
{
    // A handle of the sample: its number + 1, 0 for one the music does not have.
    if (!module_ || SampleNo < 0 || SampleNo >= module_->numSamples())
        return 0;
    return SampleNo + 1;
}

// Negative values become 0, with which a QTimer fires whenever the event loop is idle.
void MPLAY::setThrowStatEventsInterval(qint16 nInterval) { UpdateStat.setInterval(qMax<int>(0, nInterval)); }

void MPLAY::setThrowEvents(bool Throw)
{
    if (Throw)
        UpdateStat.start();
    else
        UpdateStat.stop();
}

qint32 MPLAY::CurMixingFrequency(qint32 channel) const
{
    if (stream_)
        return channel == 0 ? stream_->sampleRate() : 0;
    if (module_)
        return channel >= 0 && channel < module_->numChannels() ? module_->sampleRate() : 0;
    return 0;
}

// SetVuVisual and Layout rely on -1 for no file. A stream counts as one channel, whatever its
// format, and so gets a single bar.
qint32 MPLAY::NumberOfChannels() const
{
    if (module_)
        return module_->numChannels();
    if (stream_)
        return 1;
    return -1;
}

void MPLAY::setVuMeter(bool on)
{
    vuMeter_ = on;
    for (VuBox* box : std::as_const(Vu))
        box->setVisible(on);
}
