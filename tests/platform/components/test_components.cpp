// The component registry and members called by name: a test library copied
// into folders of the test's own, and the program's own plug-in folders.

#include "platform/components/latebinding.h"
#include "platform/components/registry.h"
#include "platform/components/trust.h"
#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

using namespace tarnell;
using namespace tarnell::components;

namespace {

// A private folder holding a copy of the test library.
struct PluginFolder {
    QTemporaryDir dir;
    QString path;

    explicit PluginFolder(const QString& name = QStringLiteral("components"))
    {
        path = dir.filePath(name);
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    QString add(const QString& source, const QString& name) const
    {
        const QString target = path + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(source, target)) << qPrintable(source);
        ::chmod(QFile::encodeName(target).constData(), 0755);
        return target;
    }
};

qint32 errorOf(const std::function<void()>& f, QString* description = nullptr)
{
    try {
        f();
    } catch (const Error& e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

// Members with parameters passed by reference, as description plug-ins declare them.
class ByReference : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString Edit(const QString& source, bool& Cancel)
    {
        seen = Cancel;
        Cancel = source == QLatin1String("cancel");
        return source.toUpper();
    }
    Q_INVOKABLE void Show(QString& text) { text += QStringLiteral(" (seen)"); }
    Q_INVOKABLE void Swap(QVariant& value) { value = value.toInt() + 1; }
    bool seen = true;
};

} // namespace

TEST(Components, ReferenceParametersComeBackThroughCallByRef)
{
    ByReference o;
    QVariantList args {QStringLiteral("keep"), false};
    EXPECT_EQ(callByRef(o, QStringLiteral("edit"), args).toString(), QStringLiteral("KEEP"));
    EXPECT_FALSE(o.seen) << "the value goes in";
    EXPECT_EQ(args, (QVariantList {QStringLiteral("keep"), false}));
    args = {QStringLiteral("cancel"), false};
    EXPECT_EQ(callByRef(o, QStringLiteral("Edit"), args).toString(), QStringLiteral("CANCEL"));
    EXPECT_EQ(args.value(1), QVariant(true)) << "and the member's value comes back";

    // A text the member changes is given back; call drops it.
    args = {QStringLiteral("a")};
    callByRef(o, QStringLiteral("Show"), args);
    EXPECT_EQ(args.value(0).toString(), QStringLiteral("a (seen)"));
    const QVariantList fixed {QStringLiteral("b")};
    call(o, QStringLiteral("Show"), fixed);
    EXPECT_EQ(fixed.value(0).toString(), QStringLiteral("b"));

    args = {41};
    callByRef(o, QStringLiteral("Swap"), args);
    EXPECT_EQ(args.value(0).toInt(), 42);

    // Converted like any argument: a text that is no Boolean is a type mismatch.
    args = {QStringLiteral("x"), QVariant::fromValue(QStringList {QStringLiteral("y")})};
    EXPECT_EQ(errorOf([&] { callByRef(o, QStringLiteral("Edit"), args); }), 13);
}

TEST(Components, CreatesByIdentifierAndCallsMembersByName)
{
    PluginFolder folder;
    folder.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("counter.so"));
    Registry registry({folder.path});
    ASSERT_EQ(registry.libraries().size(), 1u);
    EXPECT_EQ(registry.libraries()[0].identifiers,
              QStringList({"Tarnell.Counter", "Tarnell.Other", "Tarnell.Listed"}));
    EXPECT_TRUE(registry.provides(QStringLiteral("tarnell.counter")));

    // Identifiers match without regard to case, and each creation is a new object.
    std::unique_ptr<QObject> a = registry.create(QStringLiteral("TARNELL.COUNTER"));
    std::unique_ptr<QObject> b = registry.create(QStringLiteral("Tarnell.Counter"));
    std::unique_ptr<QObject> other = registry.create(QStringLiteral("Tarnell.Other"));
    ASSERT_TRUE(a && b && other);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(call(*other, QStringLiteral("Kind")).toString(), QStringLiteral("other"));

    // Properties, methods, argument conversion, names without regard to case.
    EXPECT_EQ(call(*a, QStringLiteral("Count")).toInt(), 4);
    EXPECT_EQ(call(*a, QStringLiteral("echo"), {QStringLiteral("ab"), QStringLiteral("3")}).toString(),
              QStringLiteral("ababab"));
    EXPECT_EQ(call(*a, QStringLiteral("Half"), {3}).toDouble(), 1.5);
    EXPECT_EQ(call(*a, QStringLiteral("Identity"), {QStringLiteral("x")}).toString(), QStringLiteral("x"));
    EXPECT_FALSE(call(*a, QStringLiteral("Nothing")).isValid());
    EXPECT_EQ(call(*a, QStringLiteral("Label"), {qint64(2)}).toString(), QStringLiteral("Label 2"));
}

TEST(Components, LateBoundFailuresCarryTheirNumbers)
{
    PluginFolder folder;
    folder.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("counter.so"));
    Registry registry({folder.path});
    std::unique_ptr<QObject> object = registry.create(QStringLiteral("Tarnell.Counter"));
    QObject& o = *object;

    struct Case {
        const char* member;
        QVariantList args;
        qint32 number;
    };
    const Case cases[] = {
        {"Missing", {}, 438},
        {"deleteLater", {}, 438},                                   // QObject's own members are not offered
        {"objectName", {}, 438},
        {"Echo", {QStringLiteral("a")}, 450},                       // too few arguments
        {"Count", {1}, 450},                                        // a property takes none
        {"Echo", {QStringLiteral("a"), QStringLiteral("x")}, 13},   // not a number
        {"Echo", {QStringLiteral("a"), 70000}, 6},                  // beyond 16 bits
        {"Label", {-1}, 9},                                         // the member's own error
        {"Broken", {}, 440},                                        // any other exception
    };
    for (const Case& c : cases) {
        QString description;
        EXPECT_EQ(errorOf([&] { call(o, QString::fromLatin1(c.member), c.args); }, &description), c.number)
            << c.member;
        if (c.number == 9)
            EXPECT_EQ(description, QStringLiteral("Index not found!"));
        else
            EXPECT_TRUE(description.contains(QLatin1String(c.member))) << qPrintable(description);
    }
}

TEST(Components, MissingIdentifierIsAClearError)
{
    PluginFolder folder;
    folder.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("counter.so"));
    // Neither another kind of library nor a damaged file is taken for a component.
    folder.add(QStringLiteral(TEST_NOT_A_COMPONENT), QStringLiteral("libTagwell.so"));
    QFile garbage(folder.path + QStringLiteral("/garbage.so"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x7f'));
    garbage.close();

    Registry registry({folder.path, folder.dir.filePath(QStringLiteral("missing-folder"))});
    EXPECT_EQ(registry.libraries().size(), 1u);

    QString description;
    EXPECT_EQ(errorOf([&] { registry.create(QStringLiteral("Nobody.Class")); }, &description), 429);
    EXPECT_EQ(description, QStringLiteral(
        "Cannot create the component \"Nobody.Class\": no plug-in in the program's folders provides it"));
    EXPECT_EQ(errorOf([&] { registry.create(QStringLiteral("Tarnell.Listed")); }, &description), 429);
    EXPECT_TRUE(description.contains(QLatin1String("does not make it"))) << qPrintable(description);
    EXPECT_EQ(errorOf([&] { registry.create(QString()); }), 429);
}

TEST(Components, CreatesFromOneNamedLibrary)
{
    PluginFolder folder;
    const QString first = folder.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("first.so"));
    const QString second = folder.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("second.so"));
    Registry registry({folder.path});

    // Both list the identifier; by name alone the first serves it, named the second does.
    std::unique_ptr<QObject> any = registry.create(QStringLiteral("Tarnell.Counter"));
    std::unique_ptr<QObject> fromFirst = registry.create(QStringLiteral("tarnell.counter"), first);
    std::unique_ptr<QObject> fromSecond = registry.create(QStringLiteral("Tarnell.Counter"), second);
    ASSERT_TRUE(any && fromFirst && fromSecond);
    EXPECT_EQ(any->metaObject(), fromFirst->metaObject());
    EXPECT_NE(fromSecond->metaObject(), fromFirst->metaObject()) << "made by the other copy";

    // The same file through a link to its folder.
    const QString linked = folder.dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(folder.path, linked));
    std::unique_ptr<QObject> viaLink = registry.create(QStringLiteral("Tarnell.Counter"), linked + QStringLiteral("/second.so"));
    ASSERT_TRUE(viaLink);
    EXPECT_EQ(viaLink->metaObject(), fromSecond->metaObject());

    QString description;
    EXPECT_EQ(errorOf([&] { registry.create(QStringLiteral("Nobody.Class"), second); }, &description), 429);
    EXPECT_TRUE(description.contains(QLatin1String("does not list it"))) << qPrintable(description);
    EXPECT_EQ(errorOf([&] { registry.create(QStringLiteral("Tarnell.Counter"), QStringLiteral(TEST_COMPONENT)); },
                      &description),
              429)
        << "a library outside the registry's folders is never loaded";
    EXPECT_TRUE(description.contains(QLatin1String("not a component library of the program's folders"))) << qPrintable(description);
}

TEST(Components, RefusesWhatOthersCanWrite)
{
    {   // A folder anyone can write: nothing in it is used.
        PluginFolder folder;
        folder.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("counter.so"));
        ::chmod(QFile::encodeName(folder.path).constData(), 0777);
        Registry registry({folder.path});
        EXPECT_TRUE(registry.libraries().empty());
        EXPECT_EQ(registry.refusedFolders().size(), 1);
        QString description;
        EXPECT_EQ(errorOf([&] { registry.create(QStringLiteral("Tarnell.Counter")); }, &description), 429);
        EXPECT_TRUE(description.contains(QLatin1String("can be changed by other users"))) << qPrintable(description);
    }
    {   // A library anyone can write is listed but never loaded.
        PluginFolder folder;
        const QString file = folder.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("counter.so"));
        ::chmod(QFile::encodeName(file).constData(), 0666);
        Registry registry({folder.path});
        ASSERT_EQ(registry.libraries().size(), 1u);
        EXPECT_FALSE(registry.libraries()[0].refusal.isEmpty());
        EXPECT_FALSE(registry.provides(QStringLiteral("Tarnell.Counter")));
        QString description;
        EXPECT_EQ(errorOf([&] { registry.create(QStringLiteral("Tarnell.Counter")); }, &description), 429);
        EXPECT_TRUE(description.contains(QLatin1String("can be changed by other users"))) << qPrintable(description);
    }
    {   // A link leads to what it names: a trusted name for an open file is refused.
        PluginFolder open(QStringLiteral("open"));
        const QString target = open.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("counter.so"));
        ::chmod(QFile::encodeName(open.path).constData(), 0777);
        PluginFolder folder;
        ASSERT_TRUE(QFile::link(target, folder.path + QStringLiteral("/counter.so")));
        EXPECT_FALSE(untrustedReason(folder.path + QStringLiteral("/counter.so")).isEmpty());
        EXPECT_TRUE(untrustedReason(folder.path).isEmpty()) << "a private folder below /tmp is trusted";
    }
    if (::geteuid() == 0) {   // only root can give a file away
        PluginFolder folder;
        const QString file = folder.add(QStringLiteral(TEST_COMPONENT), QStringLiteral("counter.so"));
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        EXPECT_TRUE(untrustedReason(file).contains(QLatin1String("belongs to another user")));
    }
}

namespace {

// A user (not root) with a private group, read from the system's user and
// group files: a group of the user's own name that is the user's primary
// group, lists no members and is no one else's primary group; and another
// group (0 when there is none at hand).
struct Account {
    uid_t uid = 0;
    gid_t privateGroup = 0;
    gid_t otherGroup = 0;
};

QList<QStringList> databaseLines(const char* file)
{
    QList<QStringList> lines;
    QFile f(QString::fromLatin1(file));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n'))
            lines << QString::fromUtf8(line).split(QLatin1Char(':'));
    }
    return lines;
}

// The account of this user when not root; as root, any such account.
std::optional<Account> accountWithPrivateGroup()
{
    const uid_t self = ::geteuid();
    const QList<QStringList> users = databaseLines("/etc/passwd");
    const QList<QStringList> groups = databaseLines("/etc/group");
    for (const QStringList& user : users) {
        if (user.size() < 4 || user[2].toUInt() == 0 || (self != 0 && user[2].toUInt() != self))
            continue;
        const QString gid = user[3];
        const auto isPrivate = [&](const QStringList& g) {
            return g.size() >= 4 && g[0] == user[0] && g[2] == gid && g[3].trimmed().isEmpty();
        };
        const auto sharedPrimary = [&](const QStringList& other) { return other.size() >= 4 && other[3] == gid && other[0] != user[0]; };
        if (std::none_of(groups.begin(), groups.end(), isPrivate) || std::any_of(users.begin(), users.end(), sharedPrimary))
            continue;
        Account account{user[2].toUInt(), gid.toUInt(), 0};
        if (self == 0) {   // root may give a folder any group
            for (const QStringList& g : groups) {
                if (g.size() >= 3 && g[2].toUInt() != account.privateGroup && g[2].toUInt() != 0) {
                    account.otherGroup = g[2].toUInt();
                    break;
                }
            }
        } else {   // a user only a group of its own
            gid_t mine[256];
            const int n = ::getgroups(256, mine);
            for (int i = 0; i < n; ++i) {
                if (mine[i] != account.privateGroup && mine[i] != 0)
                    account.otherGroup = mine[i];
            }
        }
        return account;
    }
    return std::nullopt;
}

// Why a registry over the folder does not serve the test component, asked as
// the account (in a child process when that is not this user); empty when it
// serves it.
QString refusalAs(const Account& account, const QString& folder)
{
    const auto refusal = [&] {
        Registry registry({folder});
        QStringList why = registry.refusedFolders();
        for (const Library& library : registry.libraries())
            why << library.refusal;
        why.removeAll(QString());
        if (why.isEmpty() && !registry.provides(QStringLiteral("Tarnell.Counter")))
            why << QStringLiteral("not served");
        return why.join(QLatin1Char('\n'));
    };
    if (account.uid == ::geteuid())
        return refusal();
    int out[2];
    if (::pipe(out) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.privateGroup) != 0 || ::setuid(account.uid) != 0)
            ::_exit(2);
        const QByteArray text = refusal().toUtf8();
        const bool written = ::write(out[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the child failed (%1)").arg(status);
    return QString::fromUtf8(text);
}

// A temporary folder every user can reach: the usual one, or /var/tmp where
// that is private (as root's may be).
QString reachableTemporaryFolder()
{
    for (QString path = QDir::tempPath(); path != QLatin1String("/"); path = QFileInfo(path).path()) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return QStringLiteral("/var/tmp");
    }
    return QDir::tempPath();
}

} // namespace

TEST(Components, AFolderTheOwnersPrivateGroupMayWriteIsTrusted)
{
    const std::optional<Account> account = accountWithPrivateGroup();
    if (!account)
        GTEST_SKIP() << "no account with a private group of its own in /etc/passwd and /etc/group";
    QTemporaryDir dir(reachableTemporaryFolder() + QStringLiteral("/tarnell-test-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString folder = dir.filePath(QStringLiteral("components"));
    const QString file = folder + QStringLiteral("/counter.so");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_COMPONENT), file));
    ::chmod(QFile::encodeName(file).constData(), 0755);
    for (const QString& path : {folder, file})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), account->uid, account->privateGroup), 0) << qPrintable(path);
    // What mkdir makes under the umask 002.
    ::chmod(QFile::encodeName(folder).constData(), 0775);
    const QString why = refusalAs(*account, folder);
    EXPECT_TRUE(why.isEmpty()) << qPrintable(why);

    if (account->otherGroup != 0) {   // any other group that may write it is refused
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), account->uid, account->otherGroup), 0);
        ::chmod(QFile::encodeName(folder).constData(), 0775);
        const QString other = refusalAs(*account, folder);
        EXPECT_TRUE(other.contains(QLatin1String("can be changed by other users"))) << qPrintable(other);
    }
}

TEST(Components, ProgramRegistryServesTheFileInformationPlugins)
{
    Registry& registry = Registry::program();
    EXPECT_TRUE(registry.refusedFolders().isEmpty()) << qPrintable(registry.refusedFolders().join(QLatin1Char('\n')));
    for (const char* id : {"KVRDEF.FileINFO", "Lexipick.FileINFO"}) {
        std::unique_ptr<QObject> plugin = registry.create(QString::fromLatin1(id));
        ASSERT_TRUE(plugin) << id;
        EXPECT_GE(call(*plugin, QStringLiteral("SupportedFilesCount")).toInt(), 0) << id;
    }
}

#include "test_components.moc"
