/*
 * Connects a Source to Qt's audio sink through a read-only device: when the sink wants bytes, the
 * device pulls whole frames from the source. start() builds both, and stop() takes them down and
 * clears the pause. Since start() begins with stop(), an output plays one source at a time.
 */
#include "platform/audio/audio.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace tarnell::audio {

namespace {

// Created on first use, so a factory can be installed at any moment, even while other static
// objects are being set up.
OutputFactory& factory()
{
    static OutputFactory f;
    return f;
}

// What the sink reads: frames pulled from the source as it asks for them.
class PullDevice : public QIODevice {
public:
    PullDevice(Source& source, int channels) : source_(source), channels_(channels) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Only whole frames are handed over: for 1023 bytes of 16-bit stereo the source is asked
        // for 255 frames, which fill 1020.
        const qint64 frameBytes = qint64(sizeof(std::int16_t)) * channels_;
        const qint64 frames = maxSize / frameBytes;
        if (frames <= 0)
            return 0;
        return source_.pull(reinterpret_cast<std::int16_t*>(data), frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

private:
    Source& source_;
    int channels_;
};

// The default sound device through Qt Multimedia. A device that fails to open
// is silence: nothing is ever shown for it.
class DeviceOutput : public Output {
public:
    explicit DeviceOutput(QAudioDevice device) : device_(std::move(device)) {}
    ~DeviceOutput() override { stop(); }

    bool start(Source& source, int sampleRate, int channels) override
    {
        stop();
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        // On refusal nothing is playing: the earlier playback has been stopped already.
        if (!device_.isFormatSupported(format))
            return false;
        pull_ = std::make_unique<PullDevice>(source, channels);
        // The device has to be open before the sink starts reading from it.
        pull_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device_, format);
        sink_->setBufferSize(sampleRate * channels * int(sizeof(std::int16_t)) / 5); // 200 ms
        sink_->start(pull_.get());
        if (paused_)
            sink_->suspend();
        return true;
    }

    void stop() override
    {
        // The sink goes first, because it reads from the device and the device holds a reference
        // to the source. After this neither can touch the source.
        if (sink_) {
            sink_->stop();
            sink_.reset();
        }
        pull_.reset();
        paused_ = false;
    }

    void setPaused(bool paused) override
    {
        paused_ = paused;
        if (!sink_)
            return;
        if (paused)
            sink_->suspend();
        else
            sink_->resume();
    }

    bool isPaused() const override { return paused_; }

private:
    QAudioDevice device_;
    std::unique_ptr<PullDevice> pull_;
    std::unique_ptr<QAudioSink> sink_;
    bool paused_ = false;
};

} // namespace

void setOutputFactory(OutputFactory f) { factory() = std::move(f); }

std::unique_ptr<Output> createOutput()
{
    if (factory())
        return factory()();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return std::make_unique<SilentOutput>();
    return std::make_unique<DeviceOutput>(device);
}

} // namespace tarnell::audio
