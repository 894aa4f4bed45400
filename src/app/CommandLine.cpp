/*
 * Answers the help and version options before the window program creates its application object.
 * answer() scans all arguments first and then either prints to standard output and returns 0, or
 * returns no value so that the caller goes on to the window. The version needs no Qt application,
 * while the help creates a QCoreApplication, which needs no display, to carry the translation.
 */
#include "CommandLine.h"

#include "QuorvaneApplication.h"
#include "desktop/EnglishTranslation.h"
#include "desktop/FileLocations.h"

#include <QLocale>

#include <cstdio>
#include <cstring>

namespace {

bool isOneOf(const char* argument, std::initializer_list<const char*> options)
{
    for (const char* option : options) {
        if (std::strcmp(argument, option) == 0)
            return true;
    }
    return false;
}

} // namespace

QString CommandLine::versionText()
{
    return QStringLiteral("Quorvane %1").arg(QStringLiteral(QUORVANE_VERSION));
}

QString CommandLine::helpText()
{
    return tr("用法：quorvane [选项] [文件]\n"
              "\n"
              "整理浏览器导出的书签：在文件夹树和链接表中显示书签，找出重复的链接，\n"
              "检测每个链接是否有效，删除失效链接并把整理后的书签另存为新文件。\n"
              "\n"
              "参数：\n"
              "  文件           启动时打开的书签文件（浏览器导出的 HTML 书签文件）\n"
              "                 给出几个文件时合并为一份：工具栏与工具栏、同一路径的文件夹合并\n"
              "\n"
              "选项：\n"
              "  -h, --help     显示本帮助并退出\n"
              "  -v, --version  显示版本并退出\n"
              "\n"
              "没有显示器时可用命令行程序 quorvane-cli 做同样的工作（quorvane-cli --help）。\n");
}

std::optional<int> CommandLine::answer(int argc, char** argv)
{
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        // The flags only ever go from false to true, so the order of the arguments does not
        // matter: "-v -h" and "-h -v" both print the help.
        help = help || isOneOf(argv[i], {"-h", "--help", "-?", "--help-all"});
        version = version || isOneOf(argv[i], {"-v", "--version"});
    }
    if (!help && !version)
        return std::nullopt;
    if (version && !help) {
        std::fprintf(stdout, "%s\n", qPrintable(versionText()));
        return 0;
    }
    // The translator has to be installed before helpText() runs, since tr() looks up the text at
    // the moment of the call.
    QCoreApplication app(argc, argv);
    FileLocations::nameApplication();
    // The window's choice of language: Chinese, or English on an English desktop.
    if (QuorvaneApplication::speaksEnglish(QLocale::system()))
        EnglishTranslation::install(app);
    std::fputs(helpText().toUtf8().constData(), stdout);
    return 0;
}
