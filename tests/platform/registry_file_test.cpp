/*
 * Checks that string values written to the file-backed registry are read back by key path and
 * name, that a later write replaces an earlier one, and that a value holding a tab or a newline is
 * refused. The chosen file is shared by the process, so the test points it at a folder named after
 * its process id and sets an empty path before deleting that folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/registry_file.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

TEST(Registry_File, Values_Are_Kept_Replaced_And_Found_Ignoring_Case) {
    const fs::path dir =
        fs::temp_directory_path() / plat::Format("nalvio_reg_%d", static_cast<int>(getpid()));
    fs::create_directories(dir);
    plat::Set_Registry_File(dir / "Registry.txt");
    std::string value;
    EXPECT_FALSE(plat::Reg_Read_String("SYSTEM\\A\\Device Parameters", "CreateFileName", &value));
    EXPECT_TRUE(plat::Reg_Write_String("SYSTEM\\A\\Device Parameters", "CreateFileName", "USB3"));
    EXPECT_TRUE(plat::Reg_Write_String("SYSTEM\\B\\Device Parameters", "CreateFileName", "USB4"));
    // Differs from the first write in case alone, so it replaces USB3 with USB0, while key B keeps
    // USB4.
    EXPECT_TRUE(plat::Reg_Write_String("system\\a\\device parameters", "createfilename", "USB0"));
    ASSERT_TRUE(plat::Reg_Read_String("SYSTEM\\A\\Device Parameters", "CreateFileName", &value));
    EXPECT_EQ(value, "USB0");
    ASSERT_TRUE(plat::Reg_Read_String("SYSTEM\\B\\Device Parameters", "CreateFileName", &value));
    EXPECT_EQ(value, "USB4");
    // A value that would add a field or a line of its own is refused.
    EXPECT_FALSE(plat::Reg_Write_String("SYSTEM\\B", "x", "a\tkey=evil"));
    EXPECT_FALSE(plat::Reg_Write_String("SYSTEM\\B", "x", "a\nkey=evil"));
    EXPECT_FALSE(plat::Reg_Read_String("evil", "x", &value));
    plat::Set_Registry_File({});
    fs::remove_all(dir);
}

}  // namespace
