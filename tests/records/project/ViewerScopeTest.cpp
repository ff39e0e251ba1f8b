// Whose rights a rendering follows.
#include <gtest/gtest.h>

#include "core/services/IDBDoc.h"
#include "fakes/FakeDBDoc.h"

namespace {

// A rendering for a web session or a report follows that viewer's rights, not the desktop's, and
// the scopes nest.
TEST(ViewerScopeTest, ScopesNestAndGiveBackTheRightsBefore) {
    fakes::FakeDBDoc document;
    EXPECT_TRUE(document.ViewerHasRight(13));
    {
        CViewerScope outer(document, [](int16_t right) { return right == 13; });
        EXPECT_TRUE(document.ViewerHasRight(13));
        EXPECT_FALSE(document.ViewerHasRight(12));
        {
            CViewerScope inner(document, [](int16_t) { return false; });
            EXPECT_FALSE(document.ViewerHasRight(13));
        }
        EXPECT_TRUE(document.ViewerHasRight(13));
    }
    EXPECT_TRUE(document.ViewerHasRight(12));
    EXPECT_FALSE(document.ViewerHasRight(0));
    EXPECT_FALSE(document.ViewerHasRight(68));
}

}  // namespace
