// What each of the first sixteen image slots holds in an eMMC or UFS firehose package.
#pragma once

enum FH_SLOT : int {
    FH_PROGRAMMER = 0,    // firehose programmer
    FH_RAWPROGRAM = 1,    // first rawprogram XML
    FH_PATCH0 = 2,        // first patch XML
    FH_FS_IMAGE = 3,      // file-system image (FS_IMAGE .IMG)
    FH_ZERO = 4,          // zero image (ZERO .BIN)
    FH_RAWPROGRAM_1 = 5,  // rawprogram XMLs 1 to 5: slots 5 to 9
    FH_PATCH_1 = 10,      // patch XMLs 1 to 5: slots 10 to 14
    FH_PROVISION = 15,    // UFS provisioning XML (PROVISION_SAMSUNG)
    FH_SLOT_CNT = 16,
};
