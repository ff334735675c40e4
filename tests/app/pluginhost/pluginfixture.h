#pragma once

// A plug-in folder of a test's own: copies of the test report plug-in under
// names of the test's choice, with descriptors written as the test says.

#include "app/pluginhost/plugindescriptors.h"
#include "platform/components/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace pluginfixture {

struct PluginFolderFixture {
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<tarnell::components::Registry> registry;
    std::unique_ptr<PluginHost::ScopedPluginFolder> installed;

    PluginFolderFixture()
    {
        folder = dir.filePath(QStringLiteral("plugins"));
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }

    // A copy of the test plug-in (or another library) named so.
    QString addLibrary(const QString& name, const QString& source = QStringLiteral(TEST_REPORT_PLUGIN)) const
    {
        const QString target = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(source, target)) << qPrintable(source);
        ::chmod(QFile::encodeName(target).constData(), 0755);
        return target;
    }

    // A descriptor file with exactly these lines.
    void writeFile(const QString& name, const QByteArray& content) const
    {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // The library and its descriptor "<name>.ini" with section SYS.
    void addPlugin(const QString& name, const QByteArray& pluginName, const QByteArray& className,
                   const QByteArray& description = "A plug-in of the tests") const
    {
        addLibrary(name);
        writeFile(name + QStringLiteral(".ini"), "[SYS]\r\nNAME=" + pluginName + "\r\nCLASS=" + className
                                                     + "\r\nDESCRIPTION=" + description + "\r\n");
    }

    // Makes the folder the program's plug-in folder (after the files are in place).
    PluginHost::PluginFolder install()
    {
        registry = std::make_unique<tarnell::components::Registry>(QStringList{folder});
        installed = std::make_unique<PluginHost::ScopedPluginFolder>(folder, *registry);
        return PluginHost::programPlugins();
    }
};

// What the test plug-in recorded, one map per ShowReport, and a fresh start.
inline QVariantList takeReports()
{
    const QVariantList all = qApp->property("testReports").toList();
    qApp->setProperty("testReports", QVariant());
    return all;
}

// What the test plug-in's description members were given, one map per call,
// and a fresh start.
inline QVariantList takeDescriptions()
{
    const QVariantList all = qApp->property("testDescriptions").toList();
    qApp->setProperty("testDescriptions", QVariant());
    return all;
}

} // namespace pluginfixture
