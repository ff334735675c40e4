// The data objects: the list's array and its errors, the copies of the
// picture bytes, the interfaces by identifier, and the members by name.

#include "dataobjects/dataobjects.h"
#include "platform/components/latebinding.h"
#include "platform/core/error.h"

#include <gtest/gtest.h>

#include <functional>

using namespace TarnellDataObjects;

namespace {

// Held by a shared_ptr because the list keeps shared references, which the tests compare by
// address and watch through weak_ptr.
std::shared_ptr<kvrDataObject> disk(qint32 id, const QString& title = {})
{
    auto o = std::make_shared<kvrDataObject>();
    o->setSID(id);
    o->setSTitle(title);
    return o;
}

// Gives the number of the tarnell::Error that f throws, or 0 when it returns normally. Expecting 9
// therefore also proves that something was thrown. An exception of another type is not caught here
// and fails the test.
qint32 errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const tarnell::Error& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(DataObjects, ANewObjectIsEmpty)
{
    kvrDataObject o;
    EXPECT_EQ(o.sID(), 0);
    for (const QString& text : {o.sTitle(), o.sCategory(), o.sLoanedTo(), o.sLoanedDate(), o.sReturnDate(),
                                o.sSerialNumber(), o.sSize(), o.sDate(), o.sFiles(), o.sDiskType(), o.sDescription(),
                                o.sFileName(), o.sKeywords()})
        EXPECT_TRUE(text.isEmpty());
    // Null is stricter than empty: a QByteArray that was given zero bytes can be empty without
    // being null. This has to be read before the next line stores a byte.
    EXPECT_TRUE(o.GetSFile().isNull()) << "no bytes until some are set";
    EXPECT_FALSE(o.SetSFile(QByteArray("x")).isValid()) << "SetSFile gives nothing back";
}

// Every field is set before the first one is read, and no two texts are equal. Two members sharing
// one store, or a getter reading its neighbour, would therefore show up in the list comparison.
TEST(DataObjects, EachFieldKeepsItsOwnValue)
{
    kvrDataObject o;
    o.setSDescription(QStringLiteral("description"));
    o.setSDiskType(QStringLiteral("CD-ROM"));
    o.setSFiles(QStringLiteral("12"));
    o.setSDate(QStringLiteral("3/4/2026"));
    o.setSSize(QStringLiteral("1.50 KB"));
    o.setSSerialNumber(QStringLiteral("-5"));
    o.setSReturnDate(QStringLiteral("return"));
    o.setSLoanedDate(QStringLiteral("loaned"));
    o.setSLoanedTo(QStringLiteral("Ann"));
    o.setSCategory(QStringLiteral("Music"));
    o.setSTitle(QStringLiteral("Title"));
    // A negative number shows that the identifier is kept signed.
    o.setSID(-7);
    o.setSFileName(QStringLiteral("cover.jpg"));
    o.setSKeywords(QStringLiteral("keywords"));
    EXPECT_EQ((QStringList{o.sDescription(), o.sDiskType(), o.sFiles(), o.sDate(), o.sSize(), o.sSerialNumber(),
                           o.sReturnDate(), o.sLoanedDate(), o.sLoanedTo(), o.sCategory(), o.sTitle(), o.sFileName(),
                           o.sKeywords()}),
              (QStringList{"description", "CD-ROM", "12", "3/4/2026", "1.50 KB", "-5", "return", "loaned", "Ann",
                           "Music", "Title", "cover.jpg", "keywords"}));
    EXPECT_EQ(o.sID(), -7);
}

TEST(DataObjects, PictureBytesAreCopiedInAndOut)
{
    kvrDataObject o;
    // The length is given because the bytes contain a zero: without it the array would end after 4
    // bytes instead of 10.
    QByteArray given("\x89PNG\0bytes", 10);
    o.SetSFile(given);
    // Changes both a byte in place and the length, so neither the content nor the size may be tied
    // to the caller's array.
    given[0] = 'X';
    given.append("more");
    EXPECT_EQ(o.GetSFile(), QByteArray("\x89PNG\0bytes", 10)) << "a later change of the caller's array does not reach the object";

    // The same check in the other direction: one byte is overwritten and the array cut to 2, while
    // the object must still give all 10.
    QByteArray taken = o.GetSFile();
    taken[1] = 'Y';
    taken.truncate(2);
    EXPECT_EQ(o.GetSFile(), QByteArray("\x89PNG\0bytes", 10)) << "changing the returned array changes nothing stored";

    // Storing an empty array replaces the earlier bytes; it is not taken as "leave unchanged".
    o.SetSFile(QByteArray());
    EXPECT_TRUE(o.GetSFile().isEmpty());
}

TEST(DataObjects, ANewListHasNoElementAtAll)
{
    kvrDataObjects list;
    EXPECT_EQ(list.Count(), 0);
    // Index 0 already fails with error 9 here. That sets a new list apart from a cleared one,
    // which also counts 0 but has a readable element 0.
    EXPECT_EQ(errorOf([&] { list.GetKVRData(0); }), 9);
    EXPECT_EQ(errorOf([&] { list.GetKVRData(-1); }), 9);
    EXPECT_TRUE(list.sDBPath().isEmpty());
    EXPECT_TRUE(list.sDBTitle().isEmpty());
}

TEST(DataObjects, AddKeepsTheOrderAndReferencesNotCopies)
{
    kvrDataObjects list;
    const auto a = disk(1, QStringLiteral("a"));
    const auto b = disk(2, QStringLiteral("b"));
    const auto c = disk(3, QStringLiteral("c"));
    list.Add(a);
    list.Add(b);
    list.Add(c);
    EXPECT_EQ(list.Count(), 3);
    // Comparing shared_ptrs compares addresses, so a copy with equal fields would fail.
    EXPECT_EQ(list.GetKVRData(0), a);
    EXPECT_EQ(list.GetKVRData(1), b);
    EXPECT_EQ(list.GetKVRData(2), c);
    // The index runs from 0 to Count() - 1; with three elements, 3 and -1 are both errors.
    EXPECT_EQ(errorOf([&] { list.GetKVRData(3); }), 9);
    EXPECT_EQ(errorOf([&] { list.GetKVRData(-1); }), 9);

    // The change is made through the test's own pointer and read through the list, which works
    // only if both refer to one object.
    b->setSTitle(QStringLiteral("changed after Add"));
    EXPECT_EQ(list.GetKVRData(1)->sTitle(), QStringLiteral("changed after Add"));

    // The same object twice: two references to one object.
    list.Add(a);
    EXPECT_EQ(list.Count(), 4);
    // Element 3 is the second reference to a, so a title set through it must appear at element 0.
    list.GetKVRData(3)->setSTitle(QStringLiteral("through the second"));
    EXPECT_EQ(list.GetKVRData(0)->sTitle(), QStringLiteral("through the second"));

    // A null reference is kept like any other.
    list.Add(nullptr);
    EXPECT_EQ(list.Count(), 5);
    // A null result here means an element that holds nothing; an index past the end raises error 9
    // instead. Callers must be ready for null even below Count().
    EXPECT_EQ(list.GetKVRData(4), nullptr);
}

TEST(DataObjects, ClearLeavesOneEmptyElement)
{
    kvrDataObjects list;
    auto a = disk(1);
    // A weak_ptr watches the object without keeping it alive, so it expires as soon as the last
    // shared_ptr goes.
    std::weak_ptr<kvrDataObject> watch = a;
    list.Add(a);
    list.Add(disk(2));
    // Drops the test's own reference. From here the list alone keeps the object alive, so expiry
    // after Clear can only come from the list letting go.
    a.reset();
    ASSERT_FALSE(watch.expired()) << "the list holds its own reference";
    list.Clear();
    EXPECT_TRUE(watch.expired()) << "Clear releases every reference";
    EXPECT_EQ(list.Count(), 0);
    // After Clear the readable range is one longer than Count(): the count is 0, index 0 gives
    // null and index 1 fails with error 9.
    EXPECT_EQ(list.GetKVRData(0), nullptr) << "element 0 is there, empty, without an error";
    EXPECT_EQ(errorOf([&] { list.GetKVRData(1); }), 9);

    const auto b = disk(5);
    // The next Add fills the empty element 0 and does not append behind it. The count becomes 1,
    // the object is at 0, and index 1 is still an error.
    list.Add(b);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetKVRData(0), b);
    EXPECT_EQ(errorOf([&] { list.GetKVRData(1); }), 9);
}

TEST(DataObjects, ReleasingTheListReleasesItsObjects)
{
    // Declared outside the block so that it outlives both the list and a. At the closing brace a
    // goes first, then the list with the last reference.
    std::weak_ptr<kvrDataObject> watch;
    {
        auto list = std::make_shared<kvrDataObjects>();
        auto a = disk(1);
        watch = a;
        list->Add(a);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(DataObjects, BothInterfaceIdentifiersGiveTheSameInterface)
{
    auto o = std::make_shared<kvrDataObject>();
    QObject* object = o.get();
    // qobject_cast to an interface asks the object by that interface's identifier, so the two
    // casts use two identifiers on one object.
    auto* current = qobject_cast<_kvrDataObject*>(object);
    auto* earlier = qobject_cast<kvrDataObject_v0*>(object);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(earlier, nullptr);
    // Both pointers are brought to one type before the comparison, since the test is about their
    // address.
    EXPECT_EQ(static_cast<_kvrDataObject*>(earlier), current);
    EXPECT_EQ(object->qt_metacast("{4A6C80E3-493D-4072-8027-27D3CCA26652}"),
              object->qt_metacast("{1D190A80-5C5B-4FCA-8777-3E080EA26C14}"));

    kvrDataObjects list;
    EXPECT_EQ(qobject_cast<_kvrDataObjects*>(static_cast<QObject*>(&list)), &list);
    // The list does not offer the data object's interface, so the cast has to give null.
    EXPECT_EQ(qobject_cast<_kvrDataObject*>(static_cast<QObject*>(&list)), nullptr);
}

TEST(DataObjects, CreatedByProgrammaticOrClassIdentifier)
{
    // Names and class identifiers are matched without regard to case, and the braces around an
    // identifier may be left out.
    for (const char* id : {"TarnellDataObjects.kvrDataObject", "tarnelldataobjects.KVRDATAOBJECT",
                           "{9429F67A-9068-49E2-AC5D-2F09C85A27B3}", "9429f67a-9068-49e2-ac5d-2f09c85a27b3"}) {
        const std::shared_ptr<QObject> o = CreateObject(QString::fromLatin1(id));
        // The cast also checks the class: a wrong object or a null one would both give null here.
        EXPECT_NE(qobject_cast<kvrDataObject*>(o.get()), nullptr) << id;
    }
    for (const char* id : {"TarnellDataObjects.kvrDataObjects", "{0BBC0D3A-7DEB-4C00-83F7-081AC3496F96}"}) {
        const std::shared_ptr<QObject> o = CreateObject(QString::fromLatin1(id));
        EXPECT_NE(qobject_cast<kvrDataObjects*>(o.get()), nullptr) << id;
    }
    // Error 429 is given both for an unknown name and for an identifier that exists but names an
    // interface, here one of the two that the interface test asks for.
    EXPECT_EQ(errorOf([] { CreateObject(QStringLiteral("TarnellDataObjects.Other")); }), 429);
    EXPECT_EQ(errorOf([] { CreateObject(QStringLiteral("{1D190A80-5C5B-4FCA-8777-3E080EA26C14}")); }), 429)
        << "an interface is no class";
}

TEST(DataObjects, MembersByNameThroughTheComponentLayer)
{
    using tarnell::components::call;
    const std::shared_ptr<QObject> listObject = CreateObject(QStringLiteral("TarnellDataObjects.kvrDataObjects"));
    const std::shared_ptr<QObject> diskObject = CreateObject(QStringLiteral("TarnellDataObjects.kvrDataObject"));
    QObject& list = *listObject;
    QObject& one = *diskObject;

    // setProperty returns true only for a property the class declares; an unknown name would
    // become a dynamic property and give false. The result thus proves that the name is a real
    // member.
    ASSERT_TRUE(one.setProperty("sTitle", QStringLiteral("By name")));
    ASSERT_TRUE(one.setProperty("sID", 42));
    call(one, QStringLiteral("SetSFile"), {QByteArray("GIF89a")});
    EXPECT_EQ(call(one, QStringLiteral("sTitle")).toString(), QStringLiteral("By name"));
    EXPECT_EQ(call(one, QStringLiteral("GetSFile")).toByteArray(), QByteArray("GIF89a"));

    EXPECT_EQ(call(list, QStringLiteral("Count")).toInt(), 0);
    call(list, QStringLiteral("Add"), {QVariant::fromValue(&one)});
    // The lower-case "add" reaches the same method, so member names are matched without regard to
    // case. The null is stored as element 1.
    call(list, QStringLiteral("add"), {QVariant::fromValue<QObject*>(nullptr)});
    EXPECT_EQ(call(list, QStringLiteral("Count")).toInt(), 2);
    // The variant carries a plain QObject pointer, which owns nothing; diskObject keeps the object
    // alive for the checks below.
    auto* back = call(list, QStringLiteral("GetKVRData"), {0}).value<QObject*>();
    EXPECT_EQ(back, &one) << "the very object comes back";
    EXPECT_EQ(call(*back, QStringLiteral("sID")).toInt(), 42);
    EXPECT_EQ(call(list, QStringLiteral("GetKVRData"), {1}).value<QObject*>(), nullptr);

    // Outside the array the by-name call fails as the C++ one does.
    EXPECT_EQ(errorOf([&] { call(list, QStringLiteral("GetKVRData"), {2}); }), 9);

    // Only data objects held by a shared_ptr can be added: anything else is a type mismatch.
    kvrDataObject onTheStack;
    QObject stranger;
    // The right class but no shared_ptr behind it, so the list could not share its ownership. The
    // explicit QObject* makes the variant hold the same pointer type as in the accepted calls.
    EXPECT_EQ(errorOf([&] { call(list, QStringLiteral("Add"), {QVariant::fromValue<QObject*>(&onTheStack)}); }), 13);
    EXPECT_EQ(errorOf([&] { call(list, QStringLiteral("Add"), {QVariant::fromValue(&stranger)}); }), 13);
    // The two refused calls must leave the list as it was, still with the data object and the
    // null.
    EXPECT_EQ(call(list, QStringLiteral("Count")).toInt(), 2);

    call(list, QStringLiteral("Clear"));
    EXPECT_EQ(call(list, QStringLiteral("Count")).toInt(), 0);
    list.setProperty("sDBTitle", QStringLiteral("Discs"));
    EXPECT_EQ(call(list, QStringLiteral("sDBTitle")).toString(), QStringLiteral("Discs"));
}
