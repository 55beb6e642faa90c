// The real dialogs, opened without their modal loop.
#include <QAbstractItemView>
#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ui/desktop/dialogs.h"

// Covers the file dialog, the title derived from the executable's name and the accessible name of
// message boxes. The first test shows its dialog without blocking; the last one does enter a modal
// loop and closes the box from a timer.
class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void theSoundDialogListsWavFilesOfAnyLetterCaseAndStartsAtTheName() {
        QTemporaryDir dir;
        // The names mix letter cases because the filter only says *.wav; notes.txt proves that the
        // filter hides something.
        for (const char* name : {"bell.wav", "CHIME.WAV", "Gong.Wav", "notes.txt"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto dialog = makeWavFileDialog(nullptr, dir.filePath("bell.wav"));
        QCOMPARE(dialog->nameFilters(), QStringList{"Wav files (*.wav)"});
        QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);  // the file need not exist
        QCOMPARE(dialog->selectedFiles(), QStringList{dir.filePath("bell.wav")});
        dialog->show();

        // "listView" is the object name inside Qt's own file dialog, so this lookup fails if a
        // native dialog is used instead.
        auto* list = dialog->findChild<QAbstractItemView*>("listView");
        QVERIFY(list);
        const auto listed = [&] {
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row)
                names << list->model()->index(row, 0, root).data().toString();
            // Sorted here so that the comparison does not depend on the order the view chose.
            names.sort(Qt::CaseInsensitive);
            return names;
        };
        // The folder is read in the background; wait for it, not for time.
        QTRY_COMPARE(listed(), (QStringList{"bell.wav", "CHIME.WAV", "Gong.Wav"}));
    }

    void theApplicationTitleIsTheExecutableNameWithoutExtension() {
        QCOMPARE(applicationTitleFor("vestrel"), QString("vestrel"));
        // The part after the last dot goes, the first letter keeps its case and the rest becomes
        // lower case: "VESTREL.EXE" gives "Vestrel", "vESTREL.bin" gives "vestrel".
        QCOMPARE(applicationTitleFor("VESTREL.EXE"), QString("Vestrel"));
        QCOMPARE(applicationTitleFor("vESTREL.bin"), QString("vestrel"));
        QCOMPARE(applicationTitleFor("My.Watch.app"), QString("My.watch"));
        // A leading dot does not start an extension; cutting there would leave an empty title.
        QCOMPARE(applicationTitleFor(".hidden"), QString(".hidden"));
        QCOMPARE(applicationTitle(), QString("tst_dialogs"));
    }

    // Screen readers name a box after its window: every box is named after
    // the program, also the interval field's, whose caption is "Error".
    void messageBoxesAreNamedAfterTheProgram() {
        QCOMPARE(messageBoxName(applicationTitle()), QString("tst_dialogs"));
        QCOMPARE(messageBoxName("Error"), QString("tst_dialogs: Error"));
        bool named = false;
        // Must be queued before fieldError, which blocks until its box is closed; the timer fires
        // inside that modal loop.
        QTimer::singleShot(0, [&named] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            named = iface->text(QAccessible::Name) == "tst_dialogs: Error";
            box->close();
        });
        QtDialogs().fieldError(nullptr, "Value is not within required range");
        QVERIFY(named);
    }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
