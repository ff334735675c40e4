#pragma once

#include "app/search/results.h"
#include "app/search/searchrunner.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeView;
class StatusStrip;
class frmSearchHelp;

namespace tarnell::windows {
class WindowRules;
}

// The find window: three ways of saying what to look for (free text over
// chosen fields, keywords, an SQL condition), the result list with its
// layouts, the cache of the last results and their export. There is one,
// modeless; its criteria and choices live in section "General" of the
// settings.
class frmFindFiles : public QDialog {
    Q_OBJECT
public:
    // The design size in twips, and the rows the result list shows at least
    // when the window first opens.
    static constexpr int kDesignWidth = 10680;
    static constexpr int kDesignHeight = 7755;
    static constexpr int kFirstRows = 10;

    // The main window's "Find Item...": when a catalogue is open (otherwise
    // the user is told so), shows the search window, loading it first when it
    // is not loaded and only bringing it forward when it is. Returns the
    // window, or nullptr when no catalogue is open.
    static frmFindFiles* ShowSearchWindow(QWidget* mainWindow);
    // The loaded search window, or nullptr.
    static frmFindFiles* instance();

    ~frmFindFiles() override;

    // --- commands of the window -----------------------------------------------
    void Command2_Click(); // "SEARCH", free text
    void Command5_Click(); // "SEARCH", keywords
    void Command7_Click(); // "ADD"
    void Command8_Click(); // "Clear"
    void Command6_Click(); // "SEARCH", builder
    void Command1_Click(); // "&Close"
    void Command3_Click(); // "&Help"
    void Command4_Click(); // "Filter Presets..."

    // Runs a SELECT statement (the engine's dialect) into the result list.
    void SearchNow(const QString& sql);
    // The status line: the text, and a bar percent wide.
    void ShowProcess(const QString& text, double percent);
    // Gives every column the same share of the list's width.
    void AutoSizeItems();
    // Marks the header of the sort column with the arrow of the sort order.
    void UpdateSortIcon();
    // Enables or disables every control of the window as one.
    void SetEnabled(bool enabled);
    // A click on the header of a column (1 to 12).
    void List1_ColumnClick(int column);

    // The result cache and the export.
    void SaveResult();
    void LoadResult();
    void SaveResultToFile();

    // The commands on the selected result.
    void ExecuteSelectedFile();
    void OpenSelectedFolder();
    void mnuOpenDiskIndex_Click();

    // Column layouts and filter presets.
    void Combo4_Click();
    void SaveCustomLayout();
    void LoadCustomLayout();
    void SetFilterPreset(int index);
    void SetFilterPresetLayout(int index);
    // Selects a layout entry by code, as the user's choice would (an index
    // outside the list selects nothing and changes no column).
    void selectLayout(int index);

    // --- the controls, for the main window and tests ----------------------------
    QTabWidget* SSTab1 = nullptr;
    std::array<QCheckBox*, 8> Check1{};
    std::array<QRadioButton*, 2> Option1{}; // "Like", "Exact"
    std::array<QRadioButton*, 2> Option2{}; // "Or", "And"
    QCheckBox* Check2 = nullptr;            // "Exclude empty folders"
    QCheckBox* Check4 = nullptr;            // "Modify SQL before searching"
    QCheckBox* chkSyncToLayout = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text4 = nullptr;
    QPlainTextEdit* Text3 = nullptr;
    QComboBox* Combo1 = nullptr; // builder: column
    QComboBox* Combo2 = nullptr; // builder: operator
    QComboBox* Combo3 = nullptr; // builder: OR / AND
    QComboBox* Combo4 = nullptr; // layouts
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Command9 = nullptr;
    QCheckBox* chkLoadResults = nullptr;
    QTreeView* List1 = nullptr;
    StatusStrip* Picture1 = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuPresets = nullptr;
    // Shown while a search has run for a second: stops it (as Esc does).
    QPushButton* stopButton = nullptr;

    ResultModel* results() const { return model_; }
    int lastLayoutIndex() const { return LastLayoutIndex; }
    // The list row that is selected; -1 when none.
    int selectedRow() const;
    // Twips of a column's width (column 1 to 12), and its place from the left (1 to 12).
    double columnWidthTwips(int column) const;
    int columnPosition(int column) const;
    void setColumnWidthTwips(int column, double twips);
    void setColumnPosition(int column, int position);

Q_SIGNALS:
    // Every ShowProcess, as drawn.
    void processShown(const QString& text, double percent);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit frmFindFiles(QWidget* mainWindow);
    void buildWidgets();
    // The first size of the window as it loads (see the .cpp), and the height
    // the result list needs for that many rows.
    void applyFirstSize();
    int listHeightFor(int rows) const;
    void Form_Load();
    void Form_Unload();
    void restoreSettings();
    void Timer1_Timer();
    void startLabelEdit();
    void showFilePopup(const QPoint& at);
    void openOnMedium(bool folder);
    void applyArrangement(const std::array<double, 12>& widths, const std::array<int, 12>& positions, int passes);

    QPointer<QWidget> mainWindow_;
    tarnell::windows::WindowRules* rules_ = nullptr;
    ResultModel* model_ = nullptr;
    SearchRunner runner_;
    QList<QWidget*> enabledParts_; // what SetEnabled switches
    QTimer Timer1;
    int LastLayoutIndex = -1;
    int lastClickedColumn_ = 0; // 1-based; 0: none in this window's life
    bool loadingResults_ = false; // LoadResult is filling the list from the cache
    bool searching_ = false;      // SearchNow runs the statement or sorts its hits
    class Busy {
    public:
        explicit Busy(frmFindFiles* window);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        frmFindFiles* window_;
    };
    int busy_ = 0;
    bool deleteWhenIdle_ = false; // closed while busy
};
