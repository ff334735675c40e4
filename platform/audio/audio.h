#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Music and sound files rendered to 16-bit PCM and played through an output:
// tracker modules through libopenmpt, MPEG audio through libmpg123, WAVE, AU and
// IFF through libsndfile. Everything runs on the user-interface thread: the Qt
// output pulls the frames it needs from its timer there.
namespace tarnell::audio {

// Interleaved 16-bit frames on demand.
class Source {
public:
    virtual ~Source() = default;
    // Writes up to `frames` frames; returns how many, 0 at the end.
    virtual qint64 pull(std::int16_t* buffer, qint64 frames) = 0;
};

// Where the frames go: the sound device, or nowhere.
class Output {
public:
    virtual ~Output() = default;
    // Starts pulling from source (not owned; it stays valid until stop());
    // false when the output cannot take that format.
    virtual bool start(Source& source, int sampleRate, int channels) = 0;
    // Stops pulling; the source is no longer used afterwards.
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
};

// Takes every format and pulls nothing: what plays where no sound device exists.
class SilentOutput : public Output {
public:
    bool start(Source&, int, int) override { return true; }
    void stop() override { paused_ = false; }
    void setPaused(bool paused) override { paused_ = paused; }
    bool isPaused() const override { return paused_; }

private:
    bool paused_ = false;
};

using OutputFactory = std::function<std::unique_ptr<Output>()>;
// A new output: the installed factory's, else the default sound device through
// Qt Multimedia, else a silent one when there is no device.
std::unique_ptr<Output> createOutput();
// Installs a factory (tests record what would be heard); an empty one puts the
// device back.
void setOutputFactory(OutputFactory factory);

// One open file being decoded. A module or a stream; both render interleaved
// frames at their own rate and channel count.
class Decoder : public Source {
public:
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // Back to the start.
    virtual void rewind() = 0;
    // Milliseconds rendered since the start (or the last rewind/position change).
    virtual qint64 timeMs() const = 0;
    // The level of the last frames rendered on a channel, 0 to 1.
    virtual float vu(int channel) const = 0;
    // True once the end was reached.
    virtual bool ended() const = 0;
};

// A tracker module (MOD, S3M, XM, IT and the other forms libopenmpt reads),
// rendered at 44100 Hz in stereo, looping without end.
class ModuleDecoder : public Decoder {
public:
    // nullptr when the file cannot be read or is no module.
    static std::unique_ptr<ModuleDecoder> open(const QString& path);
    ~ModuleDecoder() override;

    qint64 pull(std::int16_t* buffer, qint64 frames) override;
    int sampleRate() const override { return 44100; }
    int channels() const override { return 2; }
    void rewind() override;
    qint64 timeMs() const override;
    float vu(int channel) const override;
    bool ended() const override { return ended_; }

    QString title() const;
    // 1 MOD, 2 S3M, 3 XM, 4 IT, 0 for the other forms.
    int typeNumber() const;
    int numChannels() const;
    int numPatterns() const;
    int numSamples() const;
    int currentRow() const;
    int currentPattern() const;
    // 0 to 256.
    int masterVolume() const { return masterVolume_; }
    void setMasterVolume(int volume);
    // A module channel's volume, 0 to 255; -1 for a channel it does not have.
    int channelVolume(int channel) const;
    void setChannelVolume(int channel, int volume);

private:
    ModuleDecoder();
    struct Impl;
    std::unique_ptr<Impl> d;
    int masterVolume_ = 256;
    bool ended_ = false;
};

// An audio stream: MPEG audio layers 1 to 3 ("mp3", "mp2", "mpg") through
// libmpg123, WAVE, AU and IFF through libsndfile.
class StreamDecoder : public Decoder {
public:
    // nullptr when no library here reads the file.
    static std::unique_ptr<StreamDecoder> open(const QString& path, bool loop);
    ~StreamDecoder() override;

    qint64 pull(std::int16_t* buffer, qint64 frames) override;
    int sampleRate() const override { return rate_; }
    int channels() const override { return channels_; }
    void rewind() override;
    qint64 timeMs() const override;
    float vu(int channel) const override;
    bool ended() const override { return ended_; }

    // The file's size in bytes, and the byte position the playback has reached
    // (in proportion to the frames played).
    qint64 lengthBytes() const { return fileSize_; }
    qint64 positionBytes() const;
    // 0 to 255, applied to the samples.
    int volume() const { return volume_; }
    void setVolume(int volume) { volume_ = qBound(0, volume, 255); }

private:
    StreamDecoder();
    struct Impl;
    std::unique_ptr<Impl> d;
    int rate_ = 44100;
    int channels_ = 2;
    qint64 fileSize_ = 0;
    qint64 framesPlayed_ = 0;
    qint64 totalFrames_ = 0;
    bool loop_ = false;
    bool ended_ = false;
    int volume_ = 255;
    float level_ = 0;
};

} // namespace tarnell::audio
