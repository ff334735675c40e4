#pragma once

#include "platform/audio/audio.h"

#include <QImage>
#include <QList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>

// One VU box: a bar growing from the bottom in the box's colour, kept in an image.
class VuBox : public QWidget {
    Q_OBJECT
public:
    explicit VuBox(QWidget* parent = nullptr);
    QColor foreColor() const { return fore_; }
    void setForeColor(const QColor& c) { fore_ = c; }
    // Clears the box and draws the bar from top to the bottom edge.
    void drawBar(int top);
    const QImage& image() const { return image_; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QImage image_;
    QColor fore_ = Qt::yellow;
};

// The music player control: plays one sound file at a time, a tracker module
// or an audio stream, through an audio output (the sound device, or silence
// where there is none). It can restart music at a given time, raises status
// events on a timer and draws one VU box per playing channel. No member shows
// a message; playing and stopping never throw.
class MPLAY : public QWidget {
    Q_OBJECT
public:
    explicit MPLAY(QWidget* parent = nullptr);
    ~MPLAY() override;

    // True only when music was stopped and freed.
    bool StopFile();
    // Plays a file by its ending: "mp3", "wav", "mp2", "mpg", "iff", ".au", "wma",
    // "asf" as a stream, "mod", "s3m", ".xm", ".it", "mid", "rmi", "sgt", "dat" as
    // music (the forms no library here plays give False). LoopAtTimePos above 0
    // restarts music from its first order once it has played that many ms.
    bool PlayFile(const QString& lzFileName, qint32 LoopAtTimePos = 0, bool StreamWavMpgLoop = false);
    void SetVuVisual();

    QString SongTitle() const;
    qint32 MasterVolume() const;
    void setMasterVolume(qint32 nNewVolume);
    qint32 GlobalVolume(qint32 channel) const;
    void setGlobalVolume(qint32 channel, qint32 nNewVolume);
    bool Paused() const { return paused_; }
    void setPauseModule(bool sPause);
    qint32 CurTime() const;
    bool IsPlaying() const;
    bool StreamIsPlaying() const;
    float CurVu(qint32 channel) const;
    qint32 CurCPUUsage() const;
    void CloseObject();
    qint32 StreamLength() const;
    bool StreamIsPaused() const;
    qint32 StreamPosition() const;
    qint32 StreamTime() const;
    qint32 CurRow() const;
    qint32 CurPattern() const;
    qint32 NumberOfPatterns() const;
    QString CurType() const;
    qint32 NumberOfSamples() const;
    qint32 sample(qint32 SampleNo) const;
    void setPause(bool nPause);
    void setStreamPause(bool nPause);
    qint16 ThrowStatEventsInterval() const { return qint16(UpdateStat.interval()); }
    void setThrowStatEventsInterval(qint16 nInterval);
    bool ThrowEvents() const { return UpdateStat.isActive(); }
    void setThrowEvents(bool Throw);
    qint32 CurMixingFrequency(qint32 channel) const;
    qint32 NumberOfChannels() const;
    bool VuMeter() const { return vuMeter_; }
    void setVuMeter(bool on);
    float VuOffsetAdd() const { return vuOffsetAdd_; }
    void setVuOffsetAdd(float nOffset) { vuOffsetAdd_ = nOffset; }

    bool SoundReady() const { return soundReady_; }
    qint32 VuChannels() const { return vuChannels_; }
    qint32 LoopTime() const { return loopTime_; }
    const QList<VuBox*>& vuBoxes() const { return Vu; }
    // The two timers; their ticks are public so that hosts and tests can drive them.
    QTimer& updateStatTimer() { return UpdateStat; }
    QTimer& autoLoopTimer() { return AutoLoop; }
    void UpdateStat_Timer();
    void AutoLoop_Timer();

Q_SIGNALS:
    void StreamStats(const QVariant& sPosition, const QVariant& sTime);
    void Stats(bool Playing, qint32 TimePos, qint32 CPULoad, bool Paused, qint32 Row, qint32 Pat);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Feeds the output from the open file and measures the time spent decoding.
    class Feed : public tarnell::audio::Source {
    public:
        explicit Feed(MPLAY& owner) : owner_(owner) {}
        qint64 pull(std::int16_t* buffer, qint64 frames) override;

    private:
        MPLAY& owner_;
    };

    void InitSound();
    void Layout();
    void stopTimers();
    tarnell::audio::Decoder* openDecoder() const;

    std::unique_ptr<tarnell::audio::StreamDecoder> stream_;
    std::unique_ptr<tarnell::audio::ModuleDecoder> module_;
    Feed feed_{*this};
    // Declared after the files so that it stops before they go.
    std::unique_ptr<tarnell::audio::Output> output_;
    bool paused_ = false;
    bool soundReady_ = false;
    bool songPlaying_ = false;
    qint32 loopTime_ = 0;
    qint32 vuChannels_ = -1;
    bool vuMeter_ = false;
    float vuOffsetAdd_ = 0;
    double cpuLoad_ = 0; // percent of the audio time spent decoding
    QList<VuBox*> Vu;
    QTimer UpdateStat;
    QTimer AutoLoop;
};
