/* ReformatSysDate_P6C_FormatStrings.dll: a resource-only library of date templates, mapped as a
 * data file and read by string id (language 1033). Each template is stored with its NUL
 * counted, so LoadStringW(hModule, id, (LPWSTR)&p, 0) gives a pointer usable in place.
 *
 * Tokens: ^MMMM ^MMM ^MM (month name, short name, number), ^DD ^D (day), ^YYYY ^YY (year),
 * ^hh ^h (hour 0-23), ^mm (minute), ^ss (second), ^WWWW ^WWW ^WW (day name, short name),
 * ^ttt (milliseconds). Every other character stands for itself. */
#ifndef FORMATSTRINGS_H
#define FORMATSTRINGS_H

#define FORMATSTRINGS_FILE_NAME "ReformatSysDate_P6C_FormatStrings.dll"

/* "^YYYY-^MM-^DDT^hh:^mm:^ss"        2015-10-14T09:05:03      (ISO 8601 date and time) */
#define FMTSTR_ISO8601_DATETIME     1
/* "^YYYY-^MM-^DDT^hh:^mm:^ss.^ttt"   2015-10-14T09:05:03.007  (ISO 8601, milliseconds) */
#define FMTSTR_ISO8601_DATETIME_MS  2
/* "^YYYY-^MM-^DD"                    2015-10-14               (ISO 8601 date) */
#define FMTSTR_ISO8601_DATE         3
/* "^hh:^mm:^ss"                      09:05:03                 (time) */
#define FMTSTR_TIME                 4
/* "^hh:^mm:^ss.^ttt"                 09:05:03.007             (time, milliseconds) */
#define FMTSTR_TIME_MS              5
/* "^WWWW, ^MMMM ^D, ^YYYY"           Wednesday, October 14, 2015 (long date) */
#define FMTSTR_DATE_LONG            6
/* "^MM/^DD/^YYYY"                    10/14/2015               (short date, month first) */
#define FMTSTR_DATE_SHORT           7
/* "^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss"  Wednesday, October 14, 2015 09:05:03
 * The programs' banner time. */
#define FMTSTR_BANNER_TIME          8
/* "^WWW ^D ^MMM ^YYYY"               Wed 14 Oct 2015          (medium date) */
#define FMTSTR_DATE_MEDIUM          9
/* "^YYYY^MM^DD_^hh^mm^ss"            20151014_090503          (compact, for file names) */
#define FMTSTR_COMPACT_STAMP        10
/* "^YYYY-^MM-^DD ^hh:^mm:^ss.^ttt"   2015-10-14 09:05:03.007
 * The start and stop times of timed tests: milliseconds shown, so durations can be read off. */
#define FMTSTR_TIMED_TEST           43

#endif /* FORMATSTRINGS_H */
