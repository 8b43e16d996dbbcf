// Form1, the main window: its controls, timers and handlers. The handlers
// are spread over the files of this folder (see the file named at each group).
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "engine/MediaEngine.h"
#include "platform/InputCodes.h"
#include "platform/VbTimer.h"
#include "player/Player.h"
#include "rules/PlaybackState.h"
#include "windows/Module1.h"
#include "windows/controls/ImageButton.h"
#include "windows/controls/ListBox.h"
#include "windows/controls/Slider.h"
#include "windows/main/Outside.h"
#include "windows/main/PollTimer.h"

class QAction;
class QTimer;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class Form2;
class Form3;
class Form4;

// Settings of a common file dialog, as the handlers use them.
struct FileDialogSettings {
  QString Filter;
  QString InitDir;
  QString FileName;
};

// The main window: the controls, the playlist and the timers, wired to the
// Player, which owns the engine and the state of playback. Each handler reads
// its control, calls the Player and shows what the Player says.
class Form1 : public QWidget, public windows::Outside {
  Q_OBJECT
 public:
  explicit Form1(std::unique_ptr<engine::MediaEngine> engine = engine::createMediaEngine(), QWidget* parent = nullptr);
  ~Form1() override;

  // ---- Controls (MainWindow.cpp builds them) ----
  controls::ImageButton* Image1;   // open / add
  controls::ImageButton* Image2;   // play
  controls::ImageButton* Image3;   // pause / resume
  controls::ImageButton* Image4;   // stop
  controls::ImageButton* Image5;   // exit
  controls::ImageButton* Image6;   // continuous play switch
  controls::ImageButton* Image7;   // clear the list
  controls::ImageButton* Image8;   // remove the selected entry
  controls::ImageButton* Image9;   // repeat switch
  controls::ImageButton* Image12;  // shuffle switch
  controls::ImageButton* Image13;  // save the playlist
  controls::ImageButton* Image14;  // load a playlist
  controls::ListBox* List1;
  QLabel* Label1;             // title of ArchivoActual
  QLabel* Label3;             // balance side
  QLineEdit* TiempO;          // elapsed time mm:ss
  controls::Slider* Slider1;  // position
  controls::Slider* Slider2;  // volume
  controls::Slider* Slider3;  // balance
  QGroupBox* Frame1;          // "OPCIONES DE LISTA"
  QGroupBox* Frame2;          // "VOLUMEN"
  QGroupBox* Frame3;          // "BALANCE"
  QPushButton* Command2;      // next track
  QMenu* madd;
  QAction* mfile;
  QAction* mdirectory;
  QMenu* mpop;
  QAction* mminimize;
  QAction* msearch;
  QAction* mabout;
  QAction* montop;
  FileDialogSettings CD1;  // open dialog of the add command
  FileDialogSettings CD2;  // playlist dialog

  // The player and its engine (the design's MediaPlayer1 control).
  player::Player& player() override { return *player_; }
  const player::Player& player() const { return *player_; }
  engine::MediaEngine& MediaPlayer1() { return player_->engine(); }

  // ---- Timers ----
  windows::PollTimer Timer1{1, false};    // progress and end of track
  platform::CaptureTimer Timer2;          // Image6's picture into FirstImage
  platform::CaptureTimer Timer3;          // Image9's picture into SecondImage
  platform::CaptureTimer Timer4;          // Image12's picture into ThirdImage
  platform::VbTimer Timer5{5000, false};  // title refresh
  windows::PollTimer Timer6{1, false};    // time display
  quint64 FirstImage() const { return Timer2.value(); }
  quint64 SecondImage() const { return Timer3.value(); }
  quint64 ThirdImage() const { return Timer4.value(); }

  // ---- Window state ----
  // A drag of the window by its body is on. Set and read by the window
  // moving routines (EmpezarMover, MoverVentana, Form_MouseUp).
  bool MoverForm = false;
  // The next CargarLista reads the default playlist and keeps a failure
  // silent. Set by Form_Load; cleared and read by CargarLista.
  bool Entrada = false;
  // The user confirmed the exit: the next GuardarLista writes the default
  // playlist. Set by Image5's exit, never cleared; read by GuardarLista.
  bool Salida = false;
  // The title last shown, and its last separator's place counted from the
  // end of the path. Set and read by TenerNombre.
  QString Label;
  int Eslabon = 0;
  // The playlist file to read or write. Set by CargarLista and GuardarLista
  // (the default list), Seguro and Image14; read by CargarLista and GuardarLista.
  QString ListName;

  // Secondary windows, loaded when shown and unloaded when they close.
  QPointer<Form2> form2;
  QPointer<Form3> form3;
  QPointer<Form4> form4;

  // Ends the program (the confirmed exit). The program quits the event loop;
  // tests replace it.
  std::function<void()> endProgram;
  // Runs `f` once the window's first frame is on the screen (on the next
  // turn of the event loop when it is there already): what the first frame
  // does not show waits for it.
  void afterFirstFrame(std::function<void()> f);
  bool ended() const override { return ended_; }

  // ---- Start-up, exit and titles (Startup.cpp) ----
  void Form_Load();
  void Image5_MouseUp(int button);
  void TenerNombre();
  void RefrescarNombre();
  void Timer5_Timer();

  // ---- Play, pause and stop (Transport.cpp) ----
  void Reproducir();
  void Image2_MouseUp(int button);
  void Image3_MouseUp(int button);
  void Image4_MouseUp(int button);
  void List1_DblClick();
  // ---- Progress, end of track, time display (Progress.cpp) ----
  void Timer1_Timer();
  void Timer6_Timer();
  void MostrarTiempo();
  void Slider1_Scroll();
  void Slider1_MouseDown(int button);
  void Slider1_MouseUp(int button);
  void TiempO_Click();
  // The engine closed the playing track by itself (its sound device or
  // server went away): stop as the stop button, and say so.
  void soundLost();

  // ---- Play modes and track advance (Modes.cpp) ----
  void Image6_MouseDown(int button);
  void Image9_MouseDown(int button);
  void Image12_MouseDown(int button);
  void Command2_Click();
  void irSiguiente();
  void alAzar();

  // ---- Volume and balance (Volume.cpp) ----
  void Slider2_Scroll();
  void Slider3_Scroll();

  // ---- Playlist store (DefaultList.cpp) ----
  void GuardarLista();
  void CargarLista();

  // ---- Saving and loading playlists (SaveLoad.cpp) ----
  void Image13_MouseUp(int button);
  void Seguro();
  void Image14_MouseUp(int button);
  // After a load: selects the list's first non-empty entry and makes it the
  // current file.
  void SeleccionarPrimera();

  // ---- Playlist editing (Editing.cpp) ----
  void Image7_MouseUp(int button);
  void Image8_MouseUp(int button);
  void List1_KeyUp(int keyCode);
  void List1_MouseDown(int button);

  // ---- Adding files (AddFiles.cpp) ----
  void Image1_MouseUp(int button);
  void mfile_Click();
  // The add command's step after the dialog: appends `file` (nothing when
  // empty) and, when it is the list's only entry, makes it the current file.
  // A name the playlist file can't hold is refused with a message (false).
  bool AgregarArchivo(const QString& file);
  void mdirectory_Click();

  // ---- Skin pictures (Skin.cpp) ----
  void CargarImagenes();
  // The picture files CargarImagenes shows, in its order.
  static QStringList firstPictures();
  // Starts reading the default list on a thread of its own, for the start-up
  // of the window built next to take (CargarLista waits for it as for its
  // own read).
  static void readDefaultListAhead();

  // ---- Window shape, moving and window commands (Shape.cpp) ----
  void Formar();  // cuts the window to its shape
  void Form_MouseDown(int button, float x, float y);
  void Form_MouseMove(int buttons, float x, float y);
  void Form_MouseUp(int button, float x, float y);
  void EmpezarMover(int button, float x, float y);
  void MoverVentana(int button, float x, float y);
  void mminimize_Click();
  void montop_Click();
  void msearch_Click();
  void mabout_Click();
  // The window's placement in twips. A move keeps the fraction of a pixel,
  // so the drag's glide adds up steps smaller than a pixel.
  float Left() const;
  float Top() const;
  void MoveTwips(float left, float top);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Closed by the window system (not the exit button): the program ends
  // without saving the list.
  void closeEvent(QCloseEvent* e) override;
  // Tells what the start-up read of the default list could not do, once the
  // window is on the screen (Startup.cpp).
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;  // the first one runs what waits for it
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;  // calls Form_MouseMove
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void buildControls();
  void buildButtons();
  void buildDisplays();
  void buildMenus();
  void styleControls();
  void setUpKeyboardAndReaders();
  void wireEvents();
  void closeSecondaryWindows();
  void runAfterFirstFrame();
  // What the Player says, shown (wired by wireEvents).
  void followPlayer();
  void showLamp(player::Lamp lamp, bool lit);
  void showStop(const player::StopTail& how);
  void sweepVolume();
  void showFailure(const QString& text, const QString& detail);
  // Timer1's polling: the position slider, balance and mute follow the
  // engine; the timer sleeps or paces itself while the track goes on.
  void followTrack();

  // The list box as the Player sees the playlist.
  class List1Playlist : public player::Playlist {
   public:
    explicit List1Playlist(Form1& form) : form_(form) {}
    int count() const override;
    int selected() const override;
    void select(int index) override;
    QString entry(int index) const override;
    QString selectedEntry() const override;
    QStringList entries() const override;

   private:
    Form1& form_;
  };
  List1Playlist playlist_{*this};
  std::unique_ptr<player::Player> player_;
  bool ended_ = false;

  // ---- windows::Outside (Outside.cpp) ----
 public:
  QWidget* widget() override { return this; }
  bool busy() const override;
  int entryCount() const override;
  int capacity() const override;
  void playEntry(int index) override;
  int selectedIndex() const override;
  void selectEntry(int index) override;
  bool addFile(const QString& path) override;
  void loadList(const QString& path) override;
  void importWalked(const QString& folder, const QStringList& files) override;
  QWidget* dropTarget() override;
  const QAbstractItemModel* entries() const override;
  void pressPlay() override;
  void pressPause() override;
  void pressStop() override;
  void pressNext() override;
  void pressShuffle() override;
  void pressRepeat() override;
  void pressContinuous() override;
  void movePosition(double seconds) override;
  void moveVolume(int value) override;
  int volumeValue() const override;
  void raiseWindow() override;
  void closeWindow() override;

 private:
  int importing_ = 0;  // folder imports from outside under way
  // The start-up read of the default list failed or was cut at the list's
  // limit: what to tell the user, and that the confirmed exit must keep the
  // file on disk, which holds entries the list never got (DefaultList.cpp).
  QString startupNotice_;
  // What waits for the first frame, and whether it has been painted.
  std::vector<std::function<void()>> afterFirstFrame_;
  bool firstFramePainted_ = false;
  bool keepDefaultList_ = false;
  // Wakes Timer1 when a value its ticks read changes (wired at its first
  // tick); its own settings during a tick wake nothing.
  void wireTimer1Wakes();
  bool timer1WakeWired_ = false;
  bool inTimer1Tick_ = false;
  // Placement in twips as last moved by MoveTwips (see Left/Top).
  float leftTwips_ = 0, topTwips_ = 0;
  int moveSteps_ = 0;  // MoverVentana steps taken, to tell nested ones apart
};
