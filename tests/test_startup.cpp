// Start-up of the main window, the exit command and the titles.
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "shell/Form1.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"

class StartupTest : public FormTest {};

TEST_F(StartupTest, WithoutDefaultPlaylistTheListIsEmptyAndNothingIsSaid) {
  ModalAnswerer modal;
  Form1& f = makeForm();
  EXPECT_EQ(f.List1->ListCount(), 0);
  EXPECT_EQ(f.List1->ListIndex(), -1);
  EXPECT_EQ(f.Label1->text(), "");
  EXPECT_EQ(f.TiempO->text(), "00:00");
  EXPECT_TRUE(modal.boxes.isEmpty());
  EXPECT_FALSE(f.Entrada);
}
