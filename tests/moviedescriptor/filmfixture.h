#pragma once

// Disks as the program hands them to the plug-in, for the film list tests.

#include "dataobjects/dataobjects.h"
#include "moviedescriptor/movieblock.h"

#include <QApplication>
#include <QWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace filmfixture {

inline std::shared_ptr<TarnellDataObjects::kvrDataObject> disk(qint32 id, const QString& category, const QString& description)
{
    auto d = std::make_shared<TarnellDataObjects::kvrDataObject>();
    d->setSID(id);
    d->setSCategory(category);
    d->setSDescription(description);
    d->setSTitle(QStringLiteral("Disk %1").arg(id));
    return d;
}

inline QString film(const QString& title, const QString& year, const QString& plot = {})
{
    QLXMovieDescriptor::StoredFields f;
    f[0] = QLXMovieDescriptor::Escape(title);
    f[5] = year;
    f[8] = plot;
    return QLXMovieDescriptor::WriteBlock(f);
}

// Disk numbers 10, 9, 2, 4, 7 in that order (the order the list was made in):
// four films ("banana" twice) and one disk without a block.
inline std::shared_ptr<TarnellDataObjects::kvrDataObjects> disks()
{
    auto list = std::make_shared<TarnellDataObjects::kvrDataObjects>();
    list->setSDBTitle(QStringLiteral("My films"));
    list->Add(disk(10, QStringLiteral("Drama"), film(QStringLiteral("banana"), QStringLiteral("1990"))));
    list->Add(disk(9, QStringLiteral("Comedy"), film(QStringLiteral("<Apple>"), QStringLiteral("1991"),
                                                     QStringLiteral("A plot\r\nover two lines"))));
    list->Add(disk(2, QStringLiteral("Music"), QStringLiteral("a concert, no film")));
    list->Add(disk(4, QStringLiteral("Drama"), QStringLiteral("notes <qlxmoviedescriptor> only the marker")));
    list->Add(disk(7, QStringLiteral("Drama"), film(QStringLiteral("Banana"), QStringLiteral("1992"))));
    return list;
}

// Acts on the first modal window of that class once it is up (the plug-in
// lets queued messages run before it opens its preview).
template <typename Window>
void whenModal(const std::function<void(Window&)>& act, const char* className = nullptr)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, className] {
        QWidget* w = QApplication::activeModalWidget();
        auto* window = qobject_cast<Window*>(w);
        if (!window || (className && !w->inherits(className)))
            return;
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start();
}

} // namespace filmfixture
