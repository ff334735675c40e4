#include "app/toolkit/shellnotify.h"

#include "app/toolkit/qltmodule.h"

#include "platform/dialogs/dialogs.h"
#include "platform/volumes/mediawatcher.h"
#include "platform/volumes/volumes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace {

namespace vol = tarnell::volumes;

const QString kFilterName = QStringLiteral("OldWndProc");
const QString kLimitName = QStringLiteral("RestrictSize");

// The notification filter: hands every notification to the window's handler
// and lets it go on to the window itself.
class NotifyFilter : public QObject {
public:
    explicit NotifyFilter(QWidget* window) : QObject(window) { setObjectName(kFilterName); }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent() && e->type() == mShellNotify::ShellNotifyEvent::eventType()) {
            auto* n = static_cast<mShellNotify::ShellNotifyEvent*>(e);
            if (auto* handler = dynamic_cast<mShellNotify::ShellNotifyHandler*>(parent())) {
                const mShellDefs::ItemIdList* items[2] = {&n->first, nullptr};
                try {
                    handler->HandleShellNotify(items, n->code);
                } catch (...) {
                    // The handler catches its own failures; nothing may reach the event loop.
                }
            }
        }
        return false;
    }
};

NotifyFilter* filterOf(const QWidget* window)
{
    return window ? window->findChild<NotifyFilter*>(kFilterName, Qt::FindDirectChildrenOnly) : nullptr;
}

struct Registration {
    QPointer<QWidget> window;
    QMetaObject::Connection inserted;
    QMetaObject::Connection removed;
    bool active = false;
};

Registration& registration()
{
    static Registration r;
    return r;
}

// Nothing is read from the drive here: a handler that has no use for the
// item (Detect! up) costs no drive access.
void post(QWidget* window, const QString& root, qint32 code)
{
    mShellDefs::ItemIdList item;
    item.path = root;
    QCoreApplication::postEvent(window, new mShellNotify::ShellNotifyEvent(item, code));
}

// The size limit on one window: its own limits kept for Remove, the frame
// taken into account once the window has one.
class SizeLimit : public QObject {
public:
    explicit SizeLimit(QWidget* window)
        : QObject(window), window_(window), ownMin_(window->minimumSize()), ownMax_(window->maximumSize())
    {
        setObjectName(kLimitName);
        window->installEventFilter(this);
        apply();
    }

    void restore()
    {
        window_->removeEventFilter(this);
        window_->setMinimumSize(ownMin_);
        window_->setMaximumSize(ownMax_);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == window_ &&
            (e->type() == QEvent::Show || e->type() == QEvent::Resize || e->type() == QEvent::Move))
            apply();
        return false;
    }

private:
    void apply()
    {
        const QSize frame = window_->isWindow() && window_->isVisible()
                                ? window_->frameGeometry().size() - window_->size()
                                : QSize(0, 0);
        if (applied_ && frame == frame_)
            return;
        applied_ = true;
        frame_ = frame;
        // The limit only narrows the window's own range: a larger own minimum or
        // a smaller own maximum stays.
        using namespace RestrictSize;
        window_->setMinimumSize(ownMin_.expandedTo(QSize(kMinWidth, kMinHeight) - frame));
        window_->setMaximumSize(ownMax_.boundedTo(QSize(kMaxSize, kMaxSize) - frame));
    }

    QWidget* window_;
    QSize ownMin_;
    QSize ownMax_;
    QSize frame_;
    bool applied_ = false;
};

SizeLimit* limitOf(const QWidget* window)
{
    return window ? window->findChild<SizeLimit*>(kLimitName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

namespace mShellDefs {

QString GetPidlDisplayName(const ItemIdList* pidl)
{
    if (!pidl)
        return {};
    // As the desktop names the drive now ("MOVIES (E:)"); a drive that has
    // gone meanwhile goes by its root.
    if (const auto drive = vol::driveFor(pidl->path))
        return vol::displayName(*drive, vol::volumeInfo(*drive));
    return pidl->path;
}
QString GetPidlPath(const ItemIdList* pidl) { return pidl ? pidl->path : QString(); }
QString StripNull(const QString& text) { return QLTModule::StripNull(text); }

} // namespace mShellDefs

namespace mShellNotify {

ShellNotifyEvent::ShellNotifyEvent(const mShellDefs::ItemIdList& item, qint32 event)
    : QEvent(eventType()), first(item), code(event)
{
}

QEvent::Type ShellNotifyEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool RegisterShellNotify(QWidget* window)
{
    Registration& r = registration();
    if (r.active || !window)
        return false;
    vol::MediaWatcher& watcher = vol::mediaWatcher();
    r.window = window;
    r.inserted = QObject::connect(&watcher, &vol::MediaWatcher::inserted, window,
                                  [window](const QString& root) { post(window, root, SHCNE_MEDIAINSERTED); });
    r.removed = QObject::connect(&watcher, &vol::MediaWatcher::removed, window,
                                 [window](const QString& root) { post(window, root, SHCNE_MEDIAREMOVED); });
    r.active = true;
    return true;
}

bool UnregisterShellNotify()
{
    Registration& r = registration();
    if (!r.active)
        return false;
    QObject::disconnect(r.inserted);
    QObject::disconnect(r.removed);
    r = Registration{};
    return true;
}

bool SubclassWindow(QWidget* window)
{
    if (!window) {
        tarnell::dialogs::msgBox(QStringLiteral("Error subclassing window &H0\n\nErr# 0: "),
                                 tarnell::dialogs::Icon::Exclamation);
        return false;
    }
    if (filterOf(window))
        return true;
    window->installEventFilter(new NotifyFilter(window));
    return true;
}

} // namespace mShellNotify

namespace mWndProc {

bool UnsubclassWindow(QWidget* window)
{
    NotifyFilter* filter = filterOf(window);
    if (!filter)
        return false;
    window->removeEventFilter(filter);
    delete filter;
    return true;
}

} // namespace mWndProc

namespace RestrictSize {

bool Install(QWidget* window)
{
    if (!window)
        return false;
    if (!limitOf(window))
        new SizeLimit(window);
    return true;
}

bool Remove(QWidget* window)
{
    SizeLimit* limit = limitOf(window);
    if (!limit)
        return false;
    limit->restore();
    delete limit;
    return true;
}

bool IsInstalled(const QWidget* window) { return limitOf(window) != nullptr; }

} // namespace RestrictSize
