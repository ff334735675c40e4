/*
 * Renders music files to interleaved 16-bit frames: modules through libopenmpt, streams through
 * libmpg123 or libsndfile. Each open() gives back a ready decoder or nullptr, so the other methods
 * can take the library handle for granted. From then on pull() drives everything: it renders,
 * applies the volume and moves on the state that timeMs(), vu() and ended() report. After the end
 * it returns 0 until rewind() succeeds in going back.
 */
#include "platform/audio/audio.h"

#include <QFile>
#include <QFileInfo>

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tarnell::audio {

namespace {

// Modules are read whole; a bigger file is no module anyone plays here.
constexpr qint64 kMaxModuleBytes = 64 * 1024 * 1024;

// Scales samples in place by volume / full.
void scale(std::int16_t* samples, qint64 count, int volume, int full)
{
    // Full volume leaves the samples exactly as they are.
    if (volume >= full)
        return;
    // The product is an int, so 16-bit samples cannot overflow it before the division. The
    // division drops the fraction towards zero: -1001 at 128 of 256 becomes -500.
    for (qint64 i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(samples[i] * volume / full);
}

} // namespace

// --- modules ---------------------------------------------------------------------------------

struct ModuleDecoder::Impl {
    // Owns the interface that the pointer below refers to, so that pointer is valid only as long
    // as the module and is not deleted.
    std::unique_ptr<openmpt::module_ext> module;
    openmpt::ext::interactive* interactive = nullptr;
};

ModuleDecoder::ModuleDecoder() : d(std::make_unique<Impl>()) {}
ModuleDecoder::~ModuleDecoder() = default;

std::unique_ptr<ModuleDecoder> ModuleDecoder::open(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxModuleBytes)
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    // Asks for one byte more than allowed, so a file that grew after the size check is refused
    // instead of being loaded cut off.
    const QByteArray bytes = file.read(kMaxModuleBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxModuleBytes)
        return nullptr;
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<ModuleDecoder> decoder(new ModuleDecoder);
    try {
        // The constructor throws when the bytes are no module it can read; the catch below turns
        // that into nullptr.
        decoder->d->module = std::make_unique<openmpt::module_ext>(bytes.constData(), std::size_t(bytes.size()));
        decoder->d->module->set_repeat_count(-1); // music loops until it is stopped
        // Null when libopenmpt does not offer this interface; channel volumes then read as -1 and
        // setting them does nothing.
        decoder->d->interactive = static_cast<openmpt::ext::interactive*>(
            decoder->d->module->get_interface(openmpt::ext::interactive_id));
    } catch (const std::exception&) {
        return nullptr;
    }
    return decoder;
}

qint64 ModuleDecoder::pull(std::int16_t* buffer, qint64 frames)
{
    if (ended_ || frames <= 0)
        return 0;
    std::size_t done = 0;
    try {
        done = d->module->read_interleaved_stereo(sampleRate(), std::size_t(frames), buffer);
    } catch (const std::exception&) {
        done = 0;
    }
    // No frames, whether the library had none or threw, ends the playback; later calls stop at the
    // first test until rewind().
    if (done == 0)
        ended_ = true;
    // Counts samples, not frames: two for each stereo frame.
    scale(buffer, qint64(done) * 2, masterVolume_, 256);
    return qint64(done);
}

void ModuleDecoder::rewind()
{
    try {
        // The end mark is cleared only after the jump worked, so a failed one leaves an ended
        // decoder ended.
        d->module->set_position_order_row(0, 0);
        ended_ = false;
    } catch (const std::exception&) {
    }
}

qint64 ModuleDecoder::timeMs() const { return std::llround(d->module->get_position_seconds() * 1000.0); }

float ModuleDecoder::vu(int channel) const
{
    if (channel < 0 || channel >= d->module->get_num_channels())
        return 0;
    return std::clamp(d->module->get_current_channel_vu_mono(channel), 0.0f, 1.0f);
}

QString ModuleDecoder::title() const { return QString::fromStdString(d->module->get_metadata("title")); }

int ModuleDecoder::typeNumber() const
{
    const std::string type = d->module->get_metadata("type");
    if (type == "mod")
        return 1;
    if (type == "s3m")
        return 2;
    if (type == "xm")
        return 3;
    if (type == "it")
        return 4;
    return 0;
}

int ModuleDecoder::numChannels() const { return d->module->get_num_channels(); }
int ModuleDecoder::numPatterns() const { return d->module->get_num_patterns(); }
int ModuleDecoder::numSamples() const { return d->module->get_num_samples(); }
int ModuleDecoder::currentRow() const { return d->module->get_current_row(); }
int ModuleDecoder::currentPattern() const { return d->module->get_current_pattern(); }

// The upper bound matches the full scale of 256 that pull() divides by, so scaling can only lower
// a sample and never leaves the 16-bit range.
void ModuleDecoder::setMasterVolume(int volume) { masterVolume_ = std::clamp(volume, 0, 256); }

int ModuleDecoder::channelVolume(int channel) const
{
    if (!d->interactive || channel < 0 || channel >= numChannels())
        return -1;
    try {
        // The library counts from 0 to 1, this class from 0 to 255, rounded to the nearest: 0.5
        // gives 127.5 and so 128.
        return int(std::lround(d->interactive->get_channel_volume(channel) * 255.0));
    } catch (const std::exception&) {
        return -1;
    }
}

void ModuleDecoder::setChannelVolume(int channel, int volume)
{
    if (!d->interactive || channel < 0 || channel >= numChannels())
        return;
    try {
        d->interactive->set_channel_volume(channel, std::clamp(volume, 0, 255) / 255.0);
    } catch (const std::exception&) {
    }
}

// --- streams ---------------------------------------------------------------------------------

struct StreamDecoder::Impl {
    // Depending on the file, open() sets one of these two and the other stays null; pull() and
    // rewind() choose the library by that.
    mpg123_handle* mpeg = nullptr;
    SNDFILE* sound = nullptr;

    ~Impl()
    {
        if (mpeg) {
            mpg123_close(mpeg);
            mpg123_delete(mpeg);
        }
        if (sound)
            sf_close(sound);
    }
};

StreamDecoder::StreamDecoder() : d(std::make_unique<Impl>()) {}
StreamDecoder::~StreamDecoder() = default;

std::unique_ptr<StreamDecoder> StreamDecoder::open(const QString& path, bool loop)
{
    const QFileInfo info(path);
    if (!info.isFile()) // never a FIFO or a device, which could block
        return nullptr;
    // Three characters, so for the two-letter suffix the dot counts too: "song.au" gives ".au",
    // which is what is compared below.
    const QString suffix = path.right(3).toLower();
    const QByteArray native = QFile::encodeName(path);
    std::unique_ptr<StreamDecoder> decoder(new StreamDecoder);
    decoder->loop_ = loop;
    decoder->fileSize_ = info.size();
    long rate = 0;
    int channels = 0;
    if (suffix == QLatin1String("mp3") || suffix == QLatin1String("mp2") || suffix == QLatin1String("mpg")) {
        int err = MPG123_OK;
        mpg123_handle* h = mpg123_new(nullptr, &err);
        if (!h)
            return nullptr;
        // Handed over at once, so that every early return below closes and frees the handle
        // through ~Impl().
        decoder->d->mpeg = h;
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        int encoding = 0;
        if (mpg123_open(h, native.constData()) != MPG123_OK || mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK)
            return nullptr;
        // Drops all output formats, then allows just the file's own rate and channel count in
        // signed 16-bit, the sample type pull() writes.
        mpg123_format_none(h);
        if (mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
            return nullptr;
        // Frames, not bytes; negative when unknown. It is kept as 0 then, and positionBytes()
        // reports 0.
        const off_t samples = mpg123_length(h);
        decoder->totalFrames_ = samples > 0 ? qint64(samples) : 0;
    } else if (suffix == QLatin1String("wav") || suffix == QLatin1String("iff") || suffix == QLatin1String(".au")) {
        // libsndfile wants the format field zero when opening for reading.
        SF_INFO sfInfo{};
        SNDFILE* f = sf_open(native.constData(), SFM_READ, &sfInfo);
        if (!f)
            return nullptr;
        decoder->d->sound = f;
        rate = sfInfo.samplerate;
        channels = sfInfo.channels;
        decoder->totalFrames_ = sfInfo.frames > 0 ? qint64(sfInfo.frames) : 0;
    } else {
        return nullptr; // no library here plays it
    }
    // Applies to both libraries. pull() divides by the channel count and timeMs() by the rate, so
    // neither may be 0.
    if (rate < 1000 || rate > 384000 || channels < 1 || channels > 8)
        return nullptr;
    decoder->rate_ = int(rate);
    decoder->channels_ = channels;
    return decoder;
}

qint64 StreamDecoder::pull(std::int16_t* buffer, qint64 frames)
{
    qint64 done = 0;
    // A library may deliver less than asked, so reading goes on until the buffer is full or the
    // stream ends.
    while (done < frames && !ended_) {
        qint64 got = 0;
        std::int16_t* at = buffer + done * channels_;
        const qint64 want = frames - done;
        if (d->mpeg) {
            size_t bytes = 0;
            const int rc = mpg123_read(d->mpeg, reinterpret_cast<unsigned char*>(at),
                                       size_t(want * channels_) * sizeof(std::int16_t), &bytes);
            // Bytes to whole frames: 4608 bytes in stereo are 1152 frames.
            got = qint64(bytes / (sizeof(std::int16_t) * size_t(channels_)));
            // A new-format notice without data is no end, so the loop reads again. Data that comes
            // along with an end code still counts; the end then shows on the next read.
            if (got == 0 && rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                got = -1;
        } else if (d->sound) {
            got = qint64(sf_readf_short(d->sound, at, sf_count_t(want)));
            if (got == 0)
                got = -1;
        }
        if (got < 0) {
            // The end: a looping stream starts again when it played anything
            // since its start (so an empty file cannot spin), any other stops.
            if (loop_ && framesPlayed_ > 0) {
                // Sets framesPlayed_ to 0, so a second end without a frame in between stops the
                // stream. Frames already in the buffer stay: one call can hold the tail and the
                // new beginning.
                rewind();
                continue;
            }
            ended_ = true;
            break;
        }
        done += got;
        framesPlayed_ += got;
    }
    scale(buffer, done * channels_, volume_, 255);
    // Measured after the volume was applied, so the level follows it: a peak of 16384 gives 0.5.
    // Taking the absolute value as int lets -32768 become 32768.
    int peak = 0;
    for (qint64 i = 0; i < done * channels_; ++i)
        peak = std::max(peak, std::abs(int(buffer[i])));
    level_ = done > 0 ? float(peak) / 32768.0f : 0.0f;
    return done;
}

void StreamDecoder::rewind()
{
    if (d->mpeg)
        mpg123_seek(d->mpeg, 0, SEEK_SET);
    else if (d->sound)
        sf_seek(d->sound, 0, SEEK_SET);
    framesPlayed_ = 0;
    ended_ = false;
}

// 66150 frames at 44100 Hz are 1500 ms.
qint64 StreamDecoder::timeMs() const { return rate_ > 0 ? framesPlayed_ * 1000 / rate_ : 0; }

// The level is one peak over all channels together, reported as channel 0.
float StreamDecoder::vu(int channel) const { return channel == 0 ? level_ : 0.0f; }

qint64 StreamDecoder::positionBytes() const
{
    if (totalFrames_ <= 0)
        return 0;
    // The frames played are capped at the total, so the position never passes the file's size.
    // Half the frames of a 1000000-byte file give 500000.
    return qint64(double(fileSize_) * double(std::min(framesPlayed_, totalFrames_)) / double(totalFrames_));
}

} // namespace tarnell::audio
