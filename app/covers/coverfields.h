#pragma once

// The placeholders of cover templates ("%title%", "%p_year%", "%a_NAME01%" ...)
// and their format expressions ("$(%id%,0000)").
//
// A template text is read once: placeholders and expressions are found in the
// text as the template wrote it, and the values put in their place are never
// read again, so a title holding "$(", ")" or "%date%" prints as written.

#include "dataobjects/interfaces.h"

#include <QString>

#include <memory>

namespace modCover {

// The disk being drawn; set by RenderCover before it reads the template. Like
// all of the cover module's state it is each thread's own, so that a cover is
// read and drawn off the window's thread without touching the window's.
inline thread_local std::shared_ptr<TarnellDataObjects::_kvrDataObject> CoverDataObject;
// True while a template is only measured: every text then reads as empty.
inline thread_local bool SizeOnlyMode = false;

// The text with its placeholders replaced (at every occurrence, without regard
// to case) and its format expressions evaluated. An unknown placeholder, or
// one of a track above the track count, stays as written. With SizeOnlyMode
// the result is empty. Outside size-only reads CoverDataObject must be set;
// otherwise tarnell::Error 91 is thrown. When contributed is given it tells
// whether any part of the result came from the disk or the clock.
QString ReplaceFields(const QString& text, bool* contributed = nullptr);

// The value of the first tag of that name in the text ("<name>" ... "</name>",
// without regard to case, at any position); cut to maxLength characters when
// that is above 0; empty when the tag or its end is missing.
QString GetTagValue(const QString& text, const QString& tag, qint32 maxLength);

// The highest track nn (99 down to 1) whose "trackNN_name" tag holds a value; 0 when none.
int TrackCount(const QString& description);

// A track time "h:m:s", "m:s" or "s" as its hour, minute and second numbers,
// each written without leading zeros ("03" gives "3", a missing part "0").
void SplitTime(const QString& time, QString& hour, QString& minute, QString& second);

// Format expressions "$(" value "," format ")" of the text evaluated: the value
// formatted (a number after its decimal marks are made the user's), the text before and
// after kept. A malformed expression or a failed format makes the result
// "$ERROR$" from that expression on.
QString EvalFormatExpressions(const QString& text);

// Every "," and "." becomes the user's decimal mark.
QString NormalizeDecimal(const QString& text);

} // namespace modCover
