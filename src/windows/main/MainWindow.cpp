// Form1: building its controls and wiring their events.
#include "windows/main/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "platform/AppFolder.h"
#include "platform/Focus.h"
#include "platform/Fonts.h"
#include "platform/Windows.h"
#include "rules/Display.h"
#include "windows/AboutBox.h"
#include "windows/ImportWindow.h"
#include "windows/SearchWindow.h"
#include "windows/controls/ReadableLabel.h"

using platform::designFont;

namespace {
const QString kSansSerif = QStringLiteral("MS Sans Serif");
const QString kArial = QStringLiteral("Arial");

QGroupBox* frame(QWidget* parent, const QString& caption, int x, int y, int w, int h) {
  auto* f = new QGroupBox(parent);
  f->setGeometry(x, y, w, h);
  // The font before the title, which is measured as it is set.
  f->setFont(designFont(kSansSerif, 8.25, true));
  f->setTitle(caption);
  return f;
}

// The volume and balance sliders: small and large steps of 1 and 5.
controls::Slider* slider(QWidget* parent, const QRect& at, int min, int max, const QString& name) {
  auto* s = new controls::Slider(parent);
  s->setGeometry(at);
  s->setRange(min, max);
  s->setSingleStep(1);
  s->setPageStep(5);
  s->setAccessibleName(name);
  return s;
}
}  // namespace

Form1::Form1(std::unique_ptr<engine::MediaEngine> engine, QWidget* parent)
    : QWidget(parent),
      Timer2([this] { return Image6->pictureId(); }, false),
      Timer3([this] { return Image9->pictureId(); }, true),
      Timer4([this] { return Image12->pictureId(); }, true),
      player_(std::make_unique<player::Player>(std::move(engine), playlist_)) {
  endProgram = [] { QCoreApplication::exit(0); };
  setWindowTitle(QStringLiteral("Vinelo's VEvuzuz"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(687, 414);
  move(78, 102);
  // The icon is for the taskbar, not for the window's own pixels; reading it
  // loads two image plugins, so it is read once the window is up.
  afterFirstFrame([this] { setWindowIcon(QIcon(platform::pixPath(QStringLiteral("icono.ico")))); });
  platform::fillColours(this, Qt::yellow, Qt::black);
  buildControls();
  wireEvents();
  followPlayer();
  Form_Load();
}

Form1::~Form1() {
  delete form2;
  delete form3;
  delete form4;
}

namespace {
// Sliders in the window's colours: a dark groove with a yellow rim and a
// yellow thumb; ticks (the position slider's pressed look) in yellow.
const char* const kSliderStyle =
    "QSlider { background: transparent; color: #ffff00; }"
    "QSlider::groove:horizontal { height: 4px; background: #303000; border: 1px solid #a0a000;"
    " border-radius: 2px; margin: 0 6px; }"
    "QSlider::sub-page:horizontal { background: #c0c000; border-radius: 2px; margin: 0 6px; }"
    "QSlider::handle:horizontal { width: 10px; margin: -6px -5px; background: #ffff00;"
    " border: 1px solid #000000; border-radius: 3px; }"
    "QSlider::handle:horizontal:pressed { background: #ffffff; }";

// The focus mark of the sliders and the list: a solid white frame two pixels
// wide on the black window (the picture buttons draw theirs). The list's
// frame grows into its padding, so its entries do not move.
const char* const kFocusStyle =
    "QSlider#Slider1, QSlider#Slider2, QSlider#Slider3 { border: 2px solid transparent; }"
    "QSlider#Slider1:focus, QSlider#Slider2:focus, QSlider#Slider3:focus { border: 2px solid #ffffff; }"
    "QListView#List1:focus { border: 2px solid #ffffff; padding: 0; }";
}  // namespace

// The controls in the design's order.
void Form1::buildControls() {
  buildButtons();
  buildDisplays();
  buildMenus();
  styleControls();
  setUpKeyboardAndReaders();
  CD1.Filter = QStringLiteral("Archivos de Sonido[*.mp3] [*.wav]|*.mp3;*.wav|");
  CD2.Filter = QStringLiteral("VinelosMP3Player's Lista [*.ply]|*.ply|");
}

void Form1::buildButtons() {
  using controls::ImageButton;
  Image1 = new ImageButton(this, 76, 80, 113, 27, QStringLiteral("Agregar a la lista"));
  Image2 = new ImageButton(this, 208, 48, 113, 27, QStringLiteral("Reproducir"));
  Image3 = new ImageButton(this, 336, 48, 132, 27, QStringLiteral("Pausa"));
  Image4 = new ImageButton(this, 488, 80, 113, 27, QStringLiteral("Detener"));
  Image5 = new ImageButton(this, 280, 8, 113, 27, QStringLiteral("Salir"));
  Image6 = new ImageButton(this, 291, 88, 96, 23, QStringLiteral("Reproducción continua"),
                           QStringLiteral("Desactivar reproducción continua"));
  Image7 = new ImageButton(this, 72, 168, 114, 27, QStringLiteral("Borrar lista de reproducción"),
                           QStringLiteral("Borrar lista de reproducción"));
  Image8 =
      new ImageButton(this, 72, 136, 113, 27, QStringLiteral("Remover archivo"), QStringLiteral("Remover archivo"));
  Image9 = new ImageButton(this, 390, 88, 97, 23, QStringLiteral("Repetición"), QStringLiteral("Activar repetición"));
  Image12 = new ImageButton(this, 192, 88, 96, 23, QStringLiteral("Reproducción al azar"),
                            QStringLiteral("Activar reproducción al azar"));

  Frame1 = frame(this, QStringLiteral("OPCIONES DE LISTA"), 488, 113, 161, 92);
  Image13 = new ImageButton(Frame1, 24, 24, 112, 23, QStringLiteral("Guardar lista"));
  Image14 = new ImageButton(Frame1, 29, 56, 102, 23, QStringLiteral("Cargar lista"));
}

void Form1::buildDisplays() {
  List1 = new controls::ListBox(this);
  List1->setGeometry(184, 120, 297, 102);
  List1->setFont(designFont(kArial, 8.25, false));
  List1->setAccessibleName(QStringLiteral("Lista de reproducción"));

  Label1 = new controls::ReadableLabel(this);
  Label1->setGeometry(152, 302, 357, 38);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setFont(designFont(kSansSerif, 8.25, true));
  // Read out as the title it shows (the accessible name follows the text).
  Label1->setAccessibleDescription(QStringLiteral("Título"));
  platform::fillColours(Label1, Qt::yellow, Qt::black);

  TiempO = new QLineEdit(QStringLiteral("00:00"), this);
  TiempO->setGeometry(315, 224, 43, 24);
  controls::makeReadOnlyText(TiempO);
  TiempO->setAlignment(Qt::AlignCenter);
  TiempO->setFont(designFont(kSansSerif, 9.75, true));
  TiempO->setFocusPolicy(Qt::ClickFocus);
  TiempO->setAccessibleName(QStringLiteral("Tiempo transcurrido"));

  Slider1 = new controls::Slider(this);
  Slider1->setGeometry(200, 256, 265, 25);
  Slider1->setRange(0, 10);
  Slider1->setAccessibleName(QStringLiteral("Posición"));
  Frame2 = frame(this, QStringLiteral("VOLUMEN"), 16, 216, 145, 57);
  Slider2 = slider(Frame2, QRect(16, 24, 113, 21), 0, 2500, QStringLiteral("Volumen"));
  Frame3 = frame(this, QStringLiteral("BALANCE"), 504, 216, 145, 57);
  Slider3 = slider(Frame3, QRect(18, 16, 113, 21), -5000, 5000, QStringLiteral("Balance"));
  Label3 = new QLabel(QStringLiteral("CENTRO"), Frame3);
  Label3->setFont(designFont(kSansSerif, 8.25, true));
  Label3->setStyleSheet(QStringLiteral("color: rgb(255,255,0); background: transparent;"));
  Label3->setAlignment(Qt::AlignCenter);
  Label3->move(48, 40);
  Label3->adjustSize();

  Command2 = new QPushButton(QStringLiteral(">\\"), this);
  Command2->setGeometry(304, 280, 73, 25);
  Command2->setAccessibleName(QStringLiteral("Siguiente"));
  Command2->setFocusPolicy(Qt::TabFocus);
}

void Form1::buildMenus() {
  madd = new QMenu(QStringLiteral("Add"), this);
  mfile = madd->addAction(QStringLiteral("Archivo"));
  mfile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  mdirectory = madd->addAction(QStringLiteral("Directorio"));
  mdirectory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));

  mpop = new QMenu(QStringLiteral("Pop"), this);
  mminimize = mpop->addAction(QStringLiteral("Minimizar"));
  mminimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  mpop->addSeparator();
  msearch = mpop->addAction(QStringLiteral("Buscar"));
  msearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  mpop->addSeparator();
  mabout = mpop->addAction(QStringLiteral("Acercade Vinelo's VEvuzuz"));
  mabout->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
  mpop->addSeparator();
  montop = mpop->addAction(QStringLiteral("Siempre visible"));
  montop->setCheckable(true);
  // The shortcuts act while the main window is active, whatever has the focus.
  for (QAction* a : {mfile, mdirectory, mminimize, msearch, mabout}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
}

// The look of the standard controls, as one style sheet: one parse and one
// polish at start-up. Rules name their controls, so the message boxes and
// dialogs this window parents keep the desktop's look.
void Form1::styleControls() {
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame2->setObjectName(QStringLiteral("Frame2"));
  Frame3->setObjectName(QStringLiteral("Frame3"));
  List1->setObjectName(QStringLiteral("List1"));
  TiempO->setObjectName(QStringLiteral("TiempO"));
  Slider1->setObjectName(QStringLiteral("Slider1"));
  Slider2->setObjectName(QStringLiteral("Slider2"));
  Slider3->setObjectName(QStringLiteral("Slider3"));
  Command2->setObjectName(QStringLiteral("Command2"));
  QString sheet;
  for (const QString& f : {QStringLiteral("Frame1"), QStringLiteral("Frame2"), QStringLiteral("Frame3")})
    sheet += QStringLiteral(
                 "QGroupBox#%1 { color: #ffff00; background: #000000; border: 1px solid #808000; margin-top: 6px; }"
                 "QGroupBox#%1::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }")
                 .arg(f);
  sheet += QStringLiteral(
      "QListView#List1 { color: #ffff00; background: #000000; border: 1px solid #808000;"
      " selection-color: #000000; selection-background-color: #ffff00; }"
      "QListView#List1 { padding: 1px; }"
      "QLineEdit#TiempO { color: #ffff00; background: #000000; border: 1px solid #808000; padding: 0; }"
      "QPushButton#Command2 { color: #ffff00; background: #202000; border: 1px solid #a0a000; border-radius: 3px;"
      " font-weight: bold; }"
      "QPushButton#Command2:pressed { background: #505000; }");
  for (const QString& name : {QStringLiteral("Slider1"), QStringLiteral("Slider2"), QStringLiteral("Slider3")})
    sheet += QString::fromLatin1(kSliderStyle).replace(QStringLiteral("QSlider"), QStringLiteral("QSlider#") + name);
  sheet += QString::fromLatin1(kFocusStyle);
  setStyleSheet(sheet);
}

// For the keyboard and screen readers: the three switches are toggles, Tab
// reads the window from top to bottom and left to right (the list and the
// buttons beside it as one band), and the list has the focus first.
void Form1::setUpKeyboardAndReaders() {
  for (controls::ImageButton* b : {Image6, Image9, Image12}) b->setCheckable(true);
  platform::setTabChain({Image5, Image2, Image3, Image1, Image12, Image6, Image9, Image4, Image8, Image7, List1,
                         Image13, Image14, Slider2, Slider1, Slider3, Command2});
  List1->setFocus();

  // The sliders' values in words; the balance is named by its own name, its
  // side read in its value.
  Slider1->setReadAs([](const controls::Slider& s) { return rules::positionText(s.value(), s.maximum()); }, 1.0);
  Slider2->setReadAs([](const controls::Slider& s) { return rules::volumeText(s.value(), s.maximum()); },
                     100.0 / Slider2->maximum());
  Slider3->setReadAs([](const controls::Slider& s) { return rules::balanceText(s.value(), s.maximum()); },
                     100.0 / Slider3->maximum());

  // The time box grows about its centre to show a time of any length whole.
  const int timeCentre = TiempO->geometry().center().x();
  const int timeWidth = TiempO->width();
  connect(TiempO, &QLineEdit::textChanged, this, [this, timeCentre, timeWidth](const QString& text) {
    const int room = TiempO->fontMetrics().horizontalAdvance(text) + 8;  // the frame and the text's margins
    const int w = std::max(timeWidth, room);
    if (w != TiempO->width()) TiempO->setGeometry(timeCentre - (w - 1) / 2, TiempO->y(), w, TiempO->height());
  });

  // The next-track button covers the top rows of the title label. With this
  // desktop's font the accents of capitals reach into those rows, so the
  // caption starts just below them: the label keeps its place and every
  // accented capital shows whole.
  {
    const int covered = Command2->geometry().bottom() + 1 - Label1->y();
    const QFontMetrics fm(Label1->font());
    const int accentTop = fm.ascent() + fm.boundingRect(QStringLiteral("ÁÉÍÓÚÑÜ")).top();
    Label1->setContentsMargins(0, std::max(0, covered - accentTop), 0, 0);
  }
}

void Form1::wireEvents() {
  // Picture buttons: the press shows the pressed picture; the release runs
  // its handler.
  struct Press {
    controls::ImageButton* button;
    const char* pressed;
    void (Form1::*released)(int);
  };
  for (const Press& p :
       {Press{Image1, "abrir_on.jpg", &Form1::Image1_MouseUp}, Press{Image2, "play_on.jpg", &Form1::Image2_MouseUp},
        Press{Image3, "pausa_on.jpg", &Form1::Image3_MouseUp}, Press{Image4, "stop_on.jpg", &Form1::Image4_MouseUp},
        Press{Image5, "salir_on.jpg", &Form1::Image5_MouseUp}, Press{Image7, "clear_on.jpg", &Form1::Image7_MouseUp},
        Press{Image8, "rem_on.jpg", &Form1::Image8_MouseUp}, Press{Image13, "save_on.jpg", &Form1::Image13_MouseUp},
        Press{Image14, "load_on.jpg", &Form1::Image14_MouseUp}}) {
    p.button->setPressedPicture(QString::fromLatin1(p.pressed));
    connect(p.button, &controls::ImageButton::MouseUp, this, p.released);
  }
  connect(Image6, &controls::ImageButton::MouseDown, this, &Form1::Image6_MouseDown);
  connect(Image9, &controls::ImageButton::MouseDown, this, &Form1::Image9_MouseDown);
  connect(Image12, &controls::ImageButton::MouseDown, this, &Form1::Image12_MouseDown);

  connect(List1, &controls::ListBox::DblClick, this, &Form1::List1_DblClick);
  connect(List1, &controls::ListBox::KeyUp, this, &Form1::List1_KeyUp);
  connect(List1, &controls::ListBox::MouseDown, this, &Form1::List1_MouseDown);
  // An entry a screen reader selects becomes current as a clicked one does.
  connect(List1, &controls::ListBox::Chosen, this, [this] { List1_MouseDown(platform::kLeftButton); });

  connect(Slider1, &controls::Slider::Scroll, this, &Form1::Slider1_Scroll);
  connect(Slider1, &controls::Slider::MouseDown, this, &Form1::Slider1_MouseDown);
  connect(Slider1, &controls::Slider::MouseUp, this, &Form1::Slider1_MouseUp);
  connect(Slider2, &controls::Slider::Scroll, this, &Form1::Slider2_Scroll);
  connect(Slider3, &controls::Slider::Scroll, this, &Form1::Slider3_Scroll);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  TiempO->installEventFilter(this);

  connect(&Timer1, &platform::VbTimer::Timer, this, &Form1::Timer1_Timer);
  connect(&Timer5, &platform::VbTimer::Timer, this, &Form1::Timer5_Timer);
  connect(&Timer6, &platform::VbTimer::Timer, this, &Form1::Timer6_Timer);

  connect(mfile, &QAction::triggered, this, &Form1::mfile_Click);
  connect(mdirectory, &QAction::triggered, this, &Form1::mdirectory_Click);
  connect(mminimize, &QAction::triggered, this, &Form1::mminimize_Click);
  connect(msearch, &QAction::triggered, this, &Form1::msearch_Click);
  connect(mabout, &QAction::triggered, this, &Form1::mabout_Click);
  // A checkable action switches its own mark before it reports the click;
  // the handler switches it itself, so give it the mark as it was.
  connect(montop, &QAction::triggered, this, [this](bool checked) {
    montop->setChecked(!checked);
    montop_Click();
  });
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TiempO && event->type() == QEvent::MouseButtonRelease) TiempO_Click();
  return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (ended_) return;
  ended_ = true;
  closeSecondaryWindows();
  if (endProgram) endProgram();
}

void Form1::closeSecondaryWindows() {
  for (QWidget* w :
       {static_cast<QWidget*>(form2.data()), static_cast<QWidget*>(form3.data()), static_cast<QWidget*>(form4.data())})
    if (w) w->close();
}

void Form1::mousePressEvent(QMouseEvent* e) {
  Form_MouseDown(platform::vbButton(e->button()), float(e->position().x()), float(e->position().y()));
}

void Form1::mouseMoveEvent(QMouseEvent* e) {
  Form_MouseMove(platform::vbButtons(e->buttons()), float(e->position().x()), float(e->position().y()));
}

void Form1::mouseReleaseEvent(QMouseEvent* e) {
  Form_MouseUp(platform::vbButton(e->button()), float(e->position().x()), float(e->position().y()));
}
