#pragma once

#include <QString>

#include <array>

// What one attempt of a link's check found, in the terms the verdict is drawn from. How a kind
// looks on screen (a mark and its colour) is the view's business.
enum class AttemptMark : quint8
{
    None,       // no attempt recorded
    Success,    // the page answered
    Failure,    // the attempt found the link broken, or could not tell
    Restricted, // a login, a bot wall or maintenance kept the check out: the site is there
    Suspect,    // the page was sent to the site's home page
    NotChecked, // not a web link: never probed
};

// One attempt of a link's check: its kind, the outcome in words (the tooltip of the attempt's
// mark, the report's cell), its gist for counting like outcomes, where its redirects ended,
// whether it may count towards the link's death, whether it failed without any answer, and where
// permanent redirects took a page that is there (AttemptOutcome::movedTo).
struct AttemptNote
{
    AttemptMark mark = AttemptMark::None;
    QString text;      // as files keep it, in Chinese
    QString shownText; // as the tooltip shows it, translated; empty: text
    QString brief;
    QString finalUrl;
    QString movedTo;
    bool decisive = true;
    bool silent = false;
};

// What a check run decided about a link, once its three attempts are in.
enum class Verdict : quint8
{
    None, // no run decided yet
    Valid,
    Dead,
    Suspect,
    Undecided,
    NotChecked,
};

// The verdict as the check report writes it: file contents, the same in every language.
inline QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid:
        return QStringLiteral("有效");
    case Verdict::Dead:
        return QStringLiteral("失效");
    case Verdict::Suspect:
        return QStringLiteral("可疑");
    case Verdict::Undecided:
        return QStringLiteral("未定");
    case Verdict::None:
    case Verdict::NotChecked:
        break;
    }
    return QStringLiteral("未检测");
}

// The notes of a link's three attempts, the run's verdict, the reason that decided it, for a
// link that may be removed, why (the dead-link file's reason line), and for a valid link whose
// every attempt was sent for good to one other URL, that URL: the link has moved there.
struct CheckNotes
{
    std::array<AttemptNote, 3> attempts;
    Verdict verdict = Verdict::None;
    QString reason;
    QString deadReason;
    QString movedTo;
};

// The new URL of a link that holds url and whose last check found it moved; empty when it did not
// move, or holds its new URL already.
inline QString newUrlOf(const CheckNotes* notes, const QString& url)
{
    if (!notes || notes->verdict != Verdict::Valid || notes->movedTo.isEmpty() ||
        notes->movedTo == url.trimmed())
        return QString();
    return notes->movedTo;
}
