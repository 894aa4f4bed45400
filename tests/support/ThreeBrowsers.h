#pragma once

#include <QByteArray>

// Three bookmark files as three browsers export them: Firefox's menu, toolbar and other
// bookmarks; Chromium's bar with the other bookmarks at the top; a bar of yet another name.
// Each bar holds a News folder; the link Dup is in the first file's menu and in the second
// file's bar.
namespace ThreeBrowsers {

inline QByteArray bookmarkFile(const QByteArray& items)
{
    return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<DL><p>\n" +
           items + "</DL><p>\n";
}

inline const QByteArray A =
    bookmarkFile("<DT><A HREF=\"http://m1/\">M1</A>\n"
                 "<DT><A HREF=\"http://dup/\" ADD_DATE=\"1\">Dup</A>\n"
                 "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n<DL><p>\n"
                 "<DT><A HREF=\"http://t1/\">T1</A>\n"
                 "<DT><H3>News</H3>\n<DL><p>\n<DT><A HREF=\"http://n1/\">N1</A>\n</DL><p>\n"
                 "</DL><p>\n"
                 "<DT><H3 UNFILED_BOOKMARKS_FOLDER=\"true\">Other Bookmarks</H3>\n<DL><p>\n"
                 "<DT><A HREF=\"http://o1/\">O1</A>\n</DL><p>\n");
inline const QByteArray B =
    bookmarkFile("<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks bar</H3>\n<DL><p>\n"
                 "<DT><H3>News</H3>\n<DL><p>\n<DT><A HREF=\"http://n2/\">N2</A>\n</DL><p>\n"
                 "<DT><A HREF=\"http://dup/\" ADD_DATE=\"2\">Dup</A>\n"
                 "<DT><A HREF=\"http://t2/\">T2</A>\n</DL><p>\n"
                 "<DT><A HREF=\"http://b1/\">B1</A>\n");
inline const QByteArray C =
    bookmarkFile("<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">书签栏</H3>\n<DL><p>\n"
                 "<DT><H3>News</H3>\n<DL><p>\n<DT><A HREF=\"http://n3/\">N3</A>\n</DL><p>\n"
                 "</DL><p>\n");

// The merged links of A, B and C as folder path TAB title TAB url lines: A's menu with B's
// top-level link after it, one toolbar under A's name with every News link in one folder, then
// A's other bookmarks.
inline const QByteArray Merged = "\tM1\thttp://m1/\n"
                                 "\tDup\thttp://dup/\n"
                                 "\tB1\thttp://b1/\n"
                                 "Bookmarks Toolbar\tT1\thttp://t1/\n"
                                 "Bookmarks Toolbar\\News\tN1\thttp://n1/\n"
                                 "Bookmarks Toolbar\\News\tN2\thttp://n2/\n"
                                 "Bookmarks Toolbar\\News\tN3\thttp://n3/\n"
                                 "Bookmarks Toolbar\tDup\thttp://dup/\n"
                                 "Bookmarks Toolbar\tT2\thttp://t2/\n"
                                 "Other Bookmarks\tO1\thttp://o1/\n";

} // namespace ThreeBrowsers
