/*
 * Checks how a Windows DLL name or path becomes a shared object name, and that a failed load
 * leaves an error text and yields null symbols.
 */
#include "platform/vendor_library.h"

#include <gtest/gtest.h>

namespace {

TEST(VendorLibrary, DllNamesBecomeSharedObjectNames) {
    EXPECT_EQ(plat::Shared_Object_Name("brom.dll"), "brom.so");
    EXPECT_EQ(plat::Shared_Object_Name("IFL_SWD.dll"), "IFL_SWD.so");
    // The extension matches in either case, but the stem keeps its own.
    EXPECT_EQ(plat::Shared_Object_Name("QMSL_MSVC9R.DLL"), "QMSL_MSVC9R.so");
    EXPECT_EQ(plat::Shared_Object_Name("C:\\tools\\fx_link.dll"), "fx_link.so");
}

TEST(VendorLibrary, MissingLibraryAndFunctionAreReported) {
    plat::Vendor_Library lib;
    EXPECT_FALSE(lib.Load("no_such_library.dll", std::filesystem::temp_directory_path()));
    EXPECT_FALSE(lib.Error().empty());
    EXPECT_EQ(lib.Symbol("anything"), nullptr);
}

}  // namespace
