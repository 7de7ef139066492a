// Table captions are never cut: every column is at least as wide as its
// header needs in the font the table shows, the sort arrow included.
#include "../ui_test_support.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "ui/tables/analyse_form.h"
#include "ui/tables/floor_info_form.h"
#include "ui/tables/ride_history_form.h"

#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

namespace zentaro {
namespace {

using test::S;

void ExpectWholeCaptions(const char* window, const QTableView& view)
{
    const QHeaderView& header = *view.horizontalHeader();
    for (int k = 0; k < header.count(); ++k)
        EXPECT_GE(view.columnWidth(k), header.sectionSizeHint(k))
            << window << ": " << S(view.model()->headerData(k, Qt::Horizontal).toString());
}

TEST(ColumnWidths, CaptionsFitInTheStatisticsTables)
{
    TMainThreadDispatcher dispatcher;
    TMonitoring engine(dispatcher);
    const TAnalyseForm analyse(engine, [] { return false; });
    const TFloorInfoForm stations;
    const TRideHistoryForm rides;
    ExpectWholeCaptions("Přehledy", analyse.ListView1());
    ExpectWholeCaptions("Statistiky stanic", stations.ListView1());
    ExpectWholeCaptions("Historie jízd", rides.ListView1());
}

}  // namespace
}  // namespace zentaro
