// data_source_fill: fills the job's data source with every contact of a sample
// CRM database (a group of all contacts, e-mail output, a city and the user's name
// besides the required columns), over the native transport, and prints recipient
// rows per second and peak memory.
//
//   data_source_fill [--records N] [--work DIR]
#include "engine/data/data_source_fill.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/data/data_access.h"
#include "engine/data/data_source.h"
#include "engine/data/main_table_steps.h"
#include "engine/mail_merge_engine.h"
#include "engine/mail_merge_status.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/com/event_connection.h"
#include "platform/com/runtime.h"
#include "platform/com/server_registration.h"
#include "shared/data_binder.h"
#include "shared/group_info.h"
#include "shared/main_table_fields.h"
#include "shared/merge_field_items.h"
#include "shared/transfer.h"
#include "tests/engine/data_request_host.h"

namespace {

namespace fs = std::filesystem;
using namespace qdx;
using namespace qdx::engine;

bool registered(const fs::path& library) {
  return registerServerLibrary(library, false).outcome == ServerRegistration::Outcome::Done;
}

// The process's CPU time: on a shared machine it varies far less than the clock.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int run(long records, const fs::path& work) {
  const fs::path libDir = fs::canonical("/proc/self/exe").parent_path().parent_path() / "lib";
  setenv("QDX_ROOT", (work / "root").c_str(), 1);
  ComApartment apartment;
  if (!registered(libDir / "QDXMMEngineW.so") || !registered(libDir / "QDXMMGUIW.so"))
    throw std::runtime_error("cannot register the libraries in " + libDir.string());
  RegisterTransferClasses();
  RegisterDataBinderClasses();

  const fs::path database = work / "crm.db";
  crmdb::SampleOptions options;
  options.contacts = records;
  options.replace = true;
  crmdb::createSampleDatabase(database, options);

  auto engine = makeObject<TMailMergeEngine>();
  auto host = makeObject<test::DataRequestHost>();
  ComPtr<IConnectionPoint> point;
  engine->FindConnectionPoint(enginew::DIID_IMailMergeEngineEvents, point.put());
  EventConnection events;
  events.advise(point.get(), static_cast<IDispatch*>(host.get()));

  TEngineDataAccess data(*engine);
  data.ConnectionString = crmdb::connectionStringFor(database);
  data.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  data.CreateDataComponents(transNative);
  LoadMainTableFields(*engine, data, u"CONTACT", u"CONTACT", {});

  TMergeFieldItems items;
  TMergeFieldNames names;
  items.AddRequiredFields(MainTableFields(), otEmail, names);
  items.AddAddressKeyFields(MainTableFields(), names);
  items.AddRequiredItem(u"ADDRESS", u"CITY", btAddressTable,
                        u"CONTACT:CONTACTID=ENTITYID.ADDRESS!CITY");
  items.AddRequiredItem(u"USERINFO", u"USERNAME", btUserInfoTable, u"USERINFO:USERNAME");

  TGroupInfo group;
  group.GroupID = u"ALL";
  group.SelectSQL = u"A1.CONTACTID";
  group.FromSQL = u"CONTACT A1";
  TDataSourceJob job;
  job.Selection.MergeSource = msMerge;
  job.Selection.MergeWith = withSpecificGroup;
  job.Selection.GroupID = group.GroupID;
  job.Selection.Group = &group;
  job.Selection.BaseTable = u"CONTACT";
  job.Selection.OutputTo = otEmail;
  job.Group = &group;
  job.UserID = data.UserID;
  job.MainTable = u"CONTACT";
  job.DataSourceFile = work / "JOB.mdb";
  job.Provider = DataSourceProvider();
  job.Map = &MainTableFields();
  job.Items = &items;

  TMailMergeStatusList status;
  TDataSourceFill fill(*engine, data, status, job);
  // What the process held before the fill (the sample database was made in-process).
  const long peakBefore = peakKiB();
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  fill.PopulateDataSource();
  const double cpu = cpuSeconds() - cpuStart;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("recipients=%d seconds=%.2f\n", status.Count(), seconds);
  std::printf("FILL_ROWS_PER_SEC=%.0f\n", status.Count() / seconds);
  std::printf("FILL_ROWS_PER_CPU_SEC=%.0f\n", status.Count() / cpu);
  std::printf("PEAK_RSS_MIB=%.1f\n", peakKiB() / 1024.0);
  std::printf("PEAK_RSS_BEFORE_FILL_MIB=%.1f\n", peakBefore / 1024.0);
  return status.Count() == records ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  long records = 100000;
  fs::path work;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) {
      records = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else {
      std::fprintf(stderr, "usage: data_source_fill [--records N] [--work DIR]\n");
      return 2;
    }
  }
  bool own = false;
  if (work.empty()) {
    char pattern[] = "/tmp/qdx-fill-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 2;
    work = pattern;
    own = true;
  }
  int rc = 2;
  try {
    rc = run(records, work);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "data_source_fill: %s\n", e.what());
  }
  if (own) fs::remove_all(work);
  return rc;
}
