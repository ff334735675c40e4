#pragma once

#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/toolkit/qltmodule.h"
#include "platform/db/catalogfile.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace catalogtest {

// The program's texts the catalogue tests expect.
inline const QString kWriteProtected = QStringLiteral("Database is write protected and cannot be modified!");
inline const QString kNotValid = QStringLiteral(
    "The entered password is not valid. Please check if you have CAPS-LOCK enabled etc. and try again.");

// A new catalogue copied from the generated template beside the test program.
inline QString newCatalogue(const QTemporaryDir& dir, const QString& name = QStringLiteral("discs.kvr"))
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(QLTModule::AppPath() + QStringLiteral("ndb.dat"), path)) << "ndb.dat missing";
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// A catalogue at version 13 with its DBINFO row, as a new catalogue is once created.
inline QString catalogueWithInfo(const QTemporaryDir& dir, const QString& file, const QString& name)
{
    const QString path = newCatalogue(dir, file);
    auto db = tarnell::catalogue::ConnectCatalog(path, QString());
    db->prepare(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES (?, '2026-01-01 00:00:00', '', 13)"))
        .bindAll(name)
        .run();
    return path;
}

// Makes the catalogue the open one, as opening it in the program does.
inline void openShared(const QString& path, const QString& password = {})
{
    Globals::CurrentCatalogPath = path;
    Globals::PasswordOption = password;
    Globals::CatalogConnection = tarnell::catalogue::ConnectCatalog(path, password);
}

inline tarnell::db::Connection& userQueryConnection()
{
    static tarnell::db::Connection connection;
    return connection;
}

// What users write runs on: a connection of its own to the open catalogue,
// as the search and the automation library have one.
inline tarnell::db::Connection& userQueries()
{
    tarnell::db::Connection& c = userQueryConnection();
    if (!c.isOpen() || c.path() != QFileInfo(Globals::CurrentCatalogPath).absoluteFilePath())
        tarnell::db::openCatalog(c, Globals::CurrentCatalogPath, Globals::PasswordOption, tarnell::db::Access::UserQueries);
    return c;
}

inline void resetShared()
{
    userQueryConnection().close();
    Globals::CatalogConnection.reset();
    Globals::CurrentCatalogPath.clear();
    Globals::PasswordOption.clear();
    Globals::DialogAccepted = false;
    Globals::EnteredPassword.clear();
    Globals::ShowHelp = nullptr;
}

inline tarnell::db::Connection& db() { return *Globals::CatalogConnection; }

// Acts on the real modal dialogs of the code under test as they open: each
// queued action gets the next modal dialog. A dialog nobody scripted fails the
// test and is closed; actions left over fail it when the script ends.
class ModalScript : public QObject {
public:
    using Action = std::function<void(QDialog*)>;

    ModalScript()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    ~ModalScript() override
    {
        EXPECT_TRUE(actions_.empty()) << actions_.size() << " scripted dialog(s) never opened";
    }

    ModalScript& then(Action a)
    {
        actions_.push_back(std::move(a));
        return *this;
    }

    int handled = 0;

private:
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last_)
            return;
        last_ = dialog;
        ++handled;
        if (actions_.empty()) {
            ADD_FAILURE() << "unscripted dialog: " << dialog->windowTitle().toStdString();
            dialog->reject();
            return;
        }
        Action a = std::move(actions_.front());
        actions_.pop_front();
        a(dialog);
    }

    QTimer timer_;
    QPointer<QDialog> last_;
    std::deque<Action> actions_;
};

} // namespace catalogtest
