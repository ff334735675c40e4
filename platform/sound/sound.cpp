/*
 * Plays named events and sound files through libcanberra and beeps when a sound cannot be queued.
 * The free function play() sorts its text into file or system sound name, maps a name to a theme
 * event and hands the result to output(), which is the installed Output or a desktop one made on
 * first use. The desktop output opens its canberra context at the first sound and keeps it until
 * it is destroyed.
 */
#include "platform/sound/sound.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <canberra.h>

namespace tarnell::sound {

namespace {

class CanberraOutput : public Output {
public:
    ~CanberraOutput() override
    {
        if (ctx_)
            ca_context_destroy(ctx_);
    }

    void playEvent(const QString& eventId) override
    {
        if (!play(CA_PROP_EVENT_ID, eventId))
            QApplication::beep();
    }

    void playFile(const QString& path) override
    {
        if (!play(CA_PROP_MEDIA_FILENAME, path))
            QApplication::beep();
    }

    // A playback device of a sound card, or a sound server's socket (which
    // may play elsewhere, as in a container or a remote session).
    bool hasOutputDevice() const override
    {
        // Playback nodes end in "p", as in pcmC0D0p. They are device files, which entryList leaves
        // out unless QDir::System is given.
        if (!QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*D*p")}, QDir::System).isEmpty())
            return true;
        if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            return true;
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !runtime.isEmpty()
            && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native"))
                || QFileInfo::exists(runtime + QStringLiteral("/pipewire-0")));
    }

private:
    // Opens the context once and reuses it. A failure is remembered in failed_, so later sounds go
    // straight to the beep without another attempt. On failure ctx_ is null again, which the
    // destructor and the first test here rely on.
    bool open()
    {
        if (ctx_)
            return true;
        if (failed_ || ca_context_create(&ctx_) != CA_SUCCESS) {
            ctx_ = nullptr;
            failed_ = true;
            return false;
        }
        // The named QByteArray keeps the bytes alive during the call; the closing nullptr ends
        // canberra's variable argument list.
        const QByteArray name = QApplication::applicationName().toUtf8();
        ca_context_change_props(ctx_, CA_PROP_APPLICATION_NAME, name.constData(), nullptr);
        if (ca_context_open(ctx_) != CA_SUCCESS) {
            ca_context_destroy(ctx_);
            ctx_ = nullptr;
            failed_ = true;
            return false;
        }
        return true;
    }

    // ca_context_play queues the sound and returns at once.
    bool play(const char* property, const QString& value)
    {
        if (!open())
            return false;
        const QByteArray v = value.toUtf8();
        // Success means only that the sound was accepted, not that it has been heard.
        return ca_context_play(ctx_, 0, property, v.constData(), nullptr) == CA_SUCCESS;
    }

    ca_context* ctx_ = nullptr;
    bool failed_ = false;
};

// Not owned: whoever installs an output must keep it alive until it is replaced.
Output* installed = nullptr;

} // namespace

Output& output()
{
    if (installed)
        return *installed;
    static CanberraOutput desktop;
    return desktop;
}

void install(Output* o) { installed = o; }

QString eventIdFor(const QString& systemSoundName)
{
    static const struct {
        const char* windows;
        const char* theme;
    } map[] = {
        {"Notify", "message"},
        {"SystemNotification", "message"},
        {"SystemExclamation", "dialog-warning"},
        {"SystemAsterisk", "dialog-information"},
        {"SystemHand", "dialog-error"},
        {"SystemQuestion", "dialog-question"},
        {"SystemStart", "desktop-login"},
        {"SystemExit", "desktop-logout"},
        {"MailBeep", "message-new-email"},
        {"SystemDefault", "bell"},
        {".Default", "bell"},
    };
    // Case does not matter, so "mailbeep" finds "message-new-email".
    for (const auto& m : map) {
        if (systemSoundName.compare(QLatin1String(m.windows), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(m.theme);
    }
    return QStringLiteral("bell");
}

void play(const QString& sound)
{
    // Without this an empty name would fall through to the "bell" event; here it means silence.
    if (sound.isEmpty())
        return;
    const QString suffix = QFileInfo(sound).suffix().toLower();
    // A separator alone makes a file whatever its ending; without one the ending decides, so
    // "chime.WAV" is a file, while ".Default" is still looked up as a system sound.
    const bool isFile = sound.contains(QLatin1Char('/')) || sound.contains(QLatin1Char('\\'))
        || suffix == QLatin1String("wav") || suffix == QLatin1String("ogg") || suffix == QLatin1String("oga");
    if (isFile)
        output().playFile(sound);
    else
        output().playEvent(eventIdFor(sound));
}

} // namespace tarnell::sound
