#pragma once

#include "app/search/results.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The records of a search in the order they were found, kept compactly, so
// that millions of hits fit: a record's own texts (name, version, extension,
// track, and the size and date texts that its values do not give) one after
// the other in blocks of UTF-16, the texts of its folder and of its disk once
// for all the records that share them, its size and dates as values. A record
// is made whole only when it is asked for; its size and dates are then written
// as the current locale writes them (ResultText::showValues).
class ResultStore {
public:
    explicit ResultStore();
    ~ResultStore();
    ResultStore(ResultStore&&) noexcept;
    ResultStore& operator=(ResultStore&&) noexcept;
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    void append(const SearchResultRecord& record);
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    void clear();

    SearchResultRecord record(qsizetype i) const;
    // Every record, in the order found.
    QList<SearchResultRecord> toList() const;
    // One field of a record, as record(i)[field] would give it.
    QString text(qsizetype i, int field) const;
    // The disk type of a record (its icon), shared by the records of its disk.
    const QString& diskType(qsizetype i) const;

    // The records one after the other (made whole one at a time).
    class const_iterator {
    public:
        SearchResultRecord operator*() const { return store_->record(i_); }
        const_iterator& operator++()
        {
            ++i_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        friend class ResultStore;
        const_iterator(const ResultStore* store, qsizetype i) : store_(store), i_(i) {}
        const ResultStore* store_;
        qsizetype i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Sorts the records' positions (the order they were found in, a permutation
    // of 0 .. size-1) stably by a field as the result list sorts a column: sizes
    // in bytes and dates by time (their values, or what their texts say), disk
    // numbers and serials by value, texts in the locale's order; an empty cell
    // first, then values, then texts. The texts are compared where they lie,
    // no key is made per record, and a run already in order costs one
    // comparison a record. Now and then turn() is asked whether to go on; when
    // it answers false the sort stops, the positions are left as they were
    // given and the answer is false.
    bool sort(std::vector<quint32>& order, int field, bool descending, const std::function<bool()>& turn = {}) const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};
