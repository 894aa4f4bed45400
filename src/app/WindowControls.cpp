// The window's controls, built where the form places them; the geometry of the areas that
// grow with the window is set again by layoutAreas().

#include "TfrmMain.h"

#include "BrowserPane.h"
#include "CellTipDelegate.h"
#include "CenteredCheckDelegate.h"
#include "StringGridView.h"
#include "WindowGeometry.h"
#include "checker/CheckRun.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

namespace {

using namespace WindowGeometry;
// Pixels kept free between the end of a caption and the control it names.
constexpr int CaptionGap = 2;

using StringGridView::pixelFont;

QFont yaHei13()
{
    return pixelFont(QStringLiteral("微软雅黑"), 13);
}

// A caption at x, moved left when a translation is too wide to end before nextX, where the
// field or value it names begins.
QLabel* captionLabel(QWidget* parent, const QString& text, int x, int y, int nextX)
{
    auto* label = new QLabel(text, parent);
    label->setFont(yaHei13());
    label->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    // The size is taken after the font and the style sheet are set, because the position below
    // depends on the final width.
    label->adjustSize();
    // With x 56 and nextX 123, a caption 80 pixels wide moves to 123 - 2 - 80 = 41, while one of
    // 60 stays at 56. A width of 130 would give -9 and stops at 2, the left limit.
    label->move(std::max(2, std::min(x, nextX - CaptionGap - label->width())), y);
    return label;
}

QLabel* valueLabel(QWidget* parent, const char* name, int x, int y)
{
    // Starts without text and keeps a fixed size, so a longer value does not push its neighbours.
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(yaHei13());
    label->setGeometry(x, y, 80, 18);
    return label;
}

QLineEdit* textField(QWidget* parent, const char* name, int x, int y, int w, int h, const QString& hint = {})
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(x, y, w, h);
    // Without a hint the field gets no tooltip of its own.
    if (!hint.isEmpty())
        edit->setToolTip(hint);
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* btn = new QPushButton(caption, parent);
    btn->setObjectName(QString::fromLatin1(name));
    btn->setGeometry(x, y, w, h);
    btn->setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    // The button takes the focus by click as well as by Tab, whatever the platform's default for
    // push buttons is.
    btn->setFocusPolicy(Qt::StrongFocus);
    return btn;
}

} // namespace

void TfrmMain::buildFileArea()
{
    // pnl1 has to exist by now: it becomes the group's parent and owner. All positions below are
    // relative to the group box.
    RzGroupBox2 = new QGroupBox(tr("文件操作区"), pnl1);
    RzGroupBox2->setObjectName(QStringLiteral("RzGroupBox2"));
    RzGroupBox2->setGeometry(0, 8, 654, 151);
    QWidget* g = RzGroupBox2;

    // The last number of each caption is the x of the control to its right, here Edit1 at 123. If
    // a field or value moves, its caption's number has to move with it.
    Label1 = captionLabel(g, tr("书签文件"), 56, 22, 123);
    Edit1 = textField(g, "Edit1", 123, 21, 419, 21, tr("可以点击右边按钮打开或拖动书签文件到界面以加载书签"));
    // Edit1 ends at 123 + 419 = 542, so the button overlaps its last two pixels. Being created
    // later, it lies on top.
    btn1 = button(g, "btn1", QString(), 540, 21, 21, 21);
    btn1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btn1->setIconSize(QSize(16, 16));
    // Without padding the 16-pixel icon has room in the 21-pixel button.
    btn1->setStyleSheet(QStringLiteral("QPushButton { padding: 0; }"));
    btn2 = button(g, "btn2", tr("检测有效性"), 56, 63, 90, 25);
    btn2->setProperty("Tag", 0);
    btn3 = button(g, "btn3", tr("删除失效链"), 273, 63, 90, 25);
    btn4 = button(g, "btn4", tr("另存为"), 471, 63, 90, 25);
    Label2 = captionLabel(g, tr("总记录数:"), 71, 105, 142);
    Label3 = valueLabel(g, "Label3", 142, 105);
    Label4 = captionLabel(g, tr("有效数:"), 287, 105, 343);
    Label5 = valueLabel(g, "Label5", 343, 105);
    Label6 = captionLabel(g, tr("失效数:"), 487, 105, 543);
    Label7 = valueLabel(g, "Label7", 543, 105);
    pb1 = new QProgressBar(g);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setGeometry(56, 141, 505, 5);
    // At 5 pixels high the bar has no room for a percentage text.
    pb1->setTextVisible(false);
    pb1->setRange(0, 100);
    pb1->setValue(0);

    // The lambdas drop the checked flag that clicked carries. Passing the window as context ends
    // each connection when the window is destroyed.
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Edit1ReturnPressed(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(btn3, &QPushButton::clicked, this, [this] { btn3Click(); });
    connect(btn4, &QPushButton::clicked, this, [this] { btn4Click(); });
}

void TfrmMain::buildProxyArea()
{
    RzGroupBox1 = new QGroupBox(tr("代理服务器"), pnl1);
    RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
    RzGroupBox1->setGeometry(660, 8, 279, 151);
    // A click on the group's empty surface takes the focus away from the field that had it.
    RzGroupBox1->setFocusPolicy(Qt::StrongFocus);
    QWidget* g = RzGroupBox1;

    Label8 = captionLabel(g, tr("代理类型"), 34, 27, 92);
    cbb1 = new QComboBox(g);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setGeometry(92, 26, 138, 21);
    // Being editable, the box can hold text that is neither of the two entries, so its text need
    // not match an item.
    cbb1->setEditable(true);
    cbb1->addItem(tr("HTTP 代理"));
    cbb1->addItem(tr("Socks5 代理"));
    cbb1->setCurrentIndex(0);
    Label11 = captionLabel(g, tr("IP地址"), 48, 52, 92);
    Edit2 = textField(g, "Edit2", 92, 51, 138, 21, tr("不使用代理请留空"));
    Label12 = captionLabel(g, tr("端 口"), 56, 76, 92);
    Edit3 = textField(g, "Edit3", 92, 75, 138, 21);
    Label10 = captionLabel(g, tr("用 户"), 56, 101, 92);
    Edit5 = textField(g, "Edit5", 92, 100, 138, 21, tr("没有请留空"));
    Label9 = captionLabel(g, tr("口 令"), 56, 125, 92);
    Edit4 = textField(g, "Edit4", 92, 124, 138, 21);
    // Only the display is masked; text() and textChanged still carry the characters as typed.
    Edit4->setEchoMode(QLineEdit::Password);

    // A run's workers read the fields from the run, never from the controls: every edit hands
    // the run the fields as they now stand, for the attempts that follow.
    const auto edited = [this] { m_checkRun->setProxyFields(proxyFields()); };
    // currentTextChanged covers typed text as well as a picked entry. Connecting after the box is
    // filled keeps construction from calling the run; m_checkRun must exist by the first edit.
    connect(cbb1, &QComboBox::currentTextChanged, this, edited);
    for (QLineEdit* field : {Edit2, Edit3, Edit5, Edit4})
        connect(field, &QLineEdit::textChanged, this, edited);
}

void TfrmMain::buildCheckArea()
{
    RzGroupBox3 = new QGroupBox(tr("检测区"), this);
    RzGroupBox3->setObjectName(QStringLiteral("RzGroupBox3"));
    RzGroupBox3->setGeometry(0, BandHeight, 939, AreaHeight);
    const int innerWidth = 939 - 2 * AreaMargin;
    // The area is divided from the bottom up: the grid has a fixed height above the lower margin,
    // and the tree gets what remains between the caption and the grid, less one margin between the
    // two.
    const int gridTop = AreaHeight - AreaMargin - GridHeight;

    rCheckTreeView1 = new QTreeView(RzGroupBox3);
    rCheckTreeView1->setObjectName(QStringLiteral("rCheckTreeView1"));
    const int treeTop = GroupCaptionHeight + AreaMargin;
    rCheckTreeView1->setGeometry(AreaMargin, treeTop, innerWidth, gridTop - AreaMargin - treeTop);
    rCheckTreeView1->setHeaderHidden(true);
    rCheckTreeView1->setIndentation(19);
    rCheckTreeView1->setFont(pixelFont(QStringLiteral("宋体"), 13));
    rCheckTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view take one row's height for all of them, which holds only while every row is
    // equally high.
    rCheckTreeView1->setUniformRowHeights(true);
    rCheckTreeView1->setModel(m_folderModel);
    // This has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would not reach it.
    connect(rCheckTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmMain::onFolderTreeCurrentChanged);
    // The opposite direction, from the model to the tree. Setting an index that is already current
    // emits no currentChanged, so a change that began in the tree ends here. An invalid index
    // leaves the tree's current row as it is.
    connect(m_folderModel, &CheckTreeModel::selectedNodeChanged, this, [this](const QModelIndex& index) {
        if (index.isValid())
            rCheckTreeView1->setCurrentIndex(index);
    });

    // The layout's second tree is never shown and holds nothing: removals work on the session.
    rCheckTreeView2 = new QTreeView(RzGroupBox3);
    rCheckTreeView2->setObjectName(QStringLiteral("rCheckTreeView2"));
    rCheckTreeView2->hide();

    // Eight widths, one for each column, 878 pixels together.
    AdvStringGrid1 = StringGridView::create(RzGroupBox3, "AdvStringGrid1", m_gridModel,
                                            pixelFont(QStringLiteral("Tahoma"), 11),
                                            {15, 37, 183, 275, 235, 49, 41, 43}, this);
    AdvStringGrid1->setGeometry(AreaMargin, gridTop, innerWidth, GridHeight);
    QHeaderView* header = AdvStringGrid1->horizontalHeader();
    // The header emits sectionClicked only while its sections are clickable, so
    // onGridHeaderClicked() depends on this.
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &TfrmMain::onGridHeaderClicked);
    // Comes last because the filter controls are children of the group box created above.
    buildFilterBar();
}

void TfrmMain::buildFilterBar()
{
    // Placed over the grid by layoutAreas().
    Edit6 = textField(RzGroupBox3, "Edit6", 0, 0, 0, 0);
    Edit6->setPlaceholderText(tr("筛选：标题、网址或文件夹包含…"));
    Edit6->setClearButtonEnabled(true);
    cbb2 = new QComboBox(RzGroupBox3);
    cbb2->setObjectName(QStringLiteral("cbb2"));
    // In the order of LinkGridModel::VerdictFilter.
    cbb2->addItems({tr("全部"), tr("有效"), tr("失效"), tr("可疑"), tr("未定"), tr("未检测")});
    cbb2->setCurrentIndex(0);
    // Connected after the box is filled: adding the first items to an empty box changes its index
    // from -1 to 0, which would otherwise start the filter during construction.
    connect(Edit6, &QLineEdit::textChanged, this, &TfrmMain::applyGridFilter);
    connect(cbb2, &QComboBox::currentIndexChanged, this, &TfrmMain::applyGridFilter);
    // The count follows whatever changes the rows shown.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_gridModel, signal, this, &TfrmMain::showShownRowCount);
    // These two signals have signatures of their own and cannot share the list above, whose
    // elements must all be of one type.
    connect(m_gridModel, &QAbstractItemModel::modelReset, this, &TfrmMain::showShownRowCount);
    connect(m_gridModel, &QAbstractItemModel::layoutChanged, this, &TfrmMain::showShownRowCount);
}

void TfrmMain::buildBrowseArea()
{
    RzGroupBox4 = new QGroupBox(tr("浏览区"), this);
    RzGroupBox4->setObjectName(QStringLiteral("RzGroupBox4"));
    // Set against the right edge of the client area, with a fixed width of 343 pixels.
    RzGroupBox4->setGeometry(ClientWidth - 343, BandHeight, 343, AreaHeight);
    const int top = GroupCaptionHeight + 2;
    Panel1 = new QLabel(RzGroupBox4);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Starting at 2 with a width of 343 - 4 = 339, the label leaves 2 pixels free on either side.
    Panel1->setGeometry(2, top, 343 - 4, 27);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    // Has to run before the next line, which takes the page widget from m_browser.
    loadBrowserModule();
    WkeWebbrowser1 = m_browser->widget();
    // Begins directly under the 27-pixel title label and ends 2 pixels above the bottom of the
    // area.
    WkeWebbrowser1->setGeometry(2, top + 27, 343 - 4, AreaHeight - top - 27 - 2);
    // These callbacks hold the bare window pointer and, unlike Qt connections, do not end with the
    // window, so m_browser must not call them once it is gone.
    m_browser->titleChanged = [this](const QString& title) { WkeWebbrowser1TitleChange(title); };
    m_browser->loadEnded = [this](const QString& url, BrowserPane::LoadResult result) {
        WkeWebbrowser1LoadEnd(url, result);
    };
}

void TfrmMain::buildStatusBar()
{
    RzStatusBar1 = new QFrame(this);
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzStatusBar1->setGeometry(0, ClientHeight - StatusHeight, ClientWidth, StatusHeight);
    // The labels inherit this font from the bar; RzStatusPane2 replaces it with a smaller one.
    RzStatusBar1->setFont(pixelFont(QStringLiteral("Tahoma"), 13));
    // The rule names the bar because QLabel is itself a QFrame: a plain QFrame selector would draw
    // the background and top border on every pane too. It depends on the object name set above.
    RzStatusBar1->setStyleSheet(
        QStringLiteral("QFrame#RzStatusBar1 { background-color: #23272E; border-top: 1px solid #3A3F47; }"
                       "QLabel { color: #FFFFFF; background: transparent; padding: 0 4px; }"));
    RzStatusPane1 = new QLabel(RzStatusBar1);
    RzStatusPane1->setObjectName(QStringLiteral("RzStatusPane1"));
    RzStatusPane1->setGeometry(0, 0, 329, StatusHeight);
    RzStatusPane1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    RzStatusPane2 = new QLabel(RzStatusBar1);
    RzStatusPane2->setObjectName(QStringLiteral("RzStatusPane2"));
    RzStatusPane2->setGeometry(329, 0, 224, StatusHeight);
    RzStatusPane2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RzStatusPane2->setFont(pixelFont(QStringLiteral("Tahoma"), 12));
    RzStatusPane4 = new QLabel(RzStatusBar1);
    RzStatusPane4->setObjectName(QStringLiteral("RzStatusPane4"));
    RzStatusPane4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    RzStatusPane3 = new QLabel(tr("Quorvane V2.2 · 书签整理工具"), RzStatusBar1);
    RzStatusPane3->setObjectName(QStringLiteral("RzStatusPane3"));
    // The first two panes end at 329 + 224 = 553, and this one takes the rest of the width. A
    // change to either of their widths has to be repeated here.
    RzStatusPane3->setGeometry(329 + 224, 0, ClientWidth - 329 - 224, StatusHeight);
    RzStatusPane3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
