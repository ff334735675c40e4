#pragma once

#include "platform/audio/audio.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace tarnell::test {

// What one output was asked to do; it outlives the output.
struct OutputRecord {
    audio::Source* source = nullptr; // set while the output pulls
    int sampleRate = 0;
    int channels = 0;
    int starts = 0;
    int stops = 0;
    bool paused = false;
    bool destroyed = false;

    bool playing() const { return source != nullptr && !destroyed; }
    // Pulls frames as a sound device would; empty when nothing plays.
    std::vector<std::int16_t> pull(qint64 frames)
    {
        if (!playing())
            return {};
        std::vector<std::int16_t> buffer(std::size_t(frames * channels));
        buffer.resize(std::size_t(source->pull(buffer.data(), frames) * channels));
        return buffer;
    }
};

inline int peak(const std::vector<std::int16_t>& samples)
{
    int p = 0;
    for (std::int16_t s : samples)
        p = std::max(p, std::abs(int(s)));
    return p;
}

// An output that only records; the device of the tests.
class RecordingOutput : public audio::Output {
public:
    explicit RecordingOutput(std::shared_ptr<OutputRecord> record, bool accept) : r_(std::move(record)), accept_(accept) {}
    ~RecordingOutput() override
    {
        r_->source = nullptr;
        r_->destroyed = true;
    }
    bool start(audio::Source& source, int sampleRate, int channels) override
    {
        ++r_->starts;
        if (!accept_)
            return false;
        r_->source = &source;
        r_->sampleRate = sampleRate;
        r_->channels = channels;
        return true;
    }
    void stop() override
    {
        ++r_->stops;
        r_->source = nullptr;
        r_->paused = false;
    }
    void setPaused(bool paused) override { r_->paused = paused; }
    bool isPaused() const override { return r_->paused; }

private:
    std::shared_ptr<OutputRecord> r_;
    bool accept_;
};

// While it lives, every output made is a recording one; `last()` is the newest.
class RecordingAudio {
public:
    explicit RecordingAudio(bool accept = true)
    {
        audio::setOutputFactory([this, accept] {
            records.push_back(std::make_shared<OutputRecord>());
            return std::make_unique<RecordingOutput>(records.back(), accept);
        });
    }
    ~RecordingAudio() { audio::setOutputFactory({}); }
    RecordingAudio(const RecordingAudio&) = delete;
    RecordingAudio& operator=(const RecordingAudio&) = delete;

    OutputRecord* last() { return records.empty() ? nullptr : records.back().get(); }
    std::vector<std::shared_ptr<OutputRecord>> records;
};

} // namespace tarnell::test
