#include "host/crmdb/sample_library.h"

#include <fstream>

#include "host/crmdb/crm_database.h"

namespace qdx::crmdb {

const std::vector<SampleLibraryFolder>& sampleLibraryFolders() {
  static const std::vector<SampleLibraryFolder> folders = {
      {"Library", "", ""},
      {"Brochures", "Brochures", ""},
      {"Archive", "Brochures/Archive", "Brochures"},
      {"Price Lists", "Price Lists", ""},
      {"Tools", "Tools", ""},
  };
  return folders;
}

const std::vector<SampleLibraryFile>& sampleLibraryFiles() {
  // Statuses as users type them: a remote user sees only "A" and "O", blanks and case
  // aside. 45657 is 2024-12-31, 45107 2023-06-30.
  static const std::vector<SampleLibraryFile> files = {
      {"", "Read Me.txt", "A", false, 0, 0, "About the sales library", "What is where",
       "The sales library holds brochures, price lists and tools for the sales team.\n"},
      {"Brochures", "Product Overview.pdf", " a ", false, 0, 0, "Product overview",
       "Our products on two pages",
       "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
       "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"},
      {"Brochures", "Welcome Letter.txt", "O", false, 0, 2, "Letter to new customers", "Welcome",
       "Dear customer,\nwelcome to Quendrel Sample Co.\n"},
      {"Brochures", "Company Logo.svg", "AO", false, 0, 0, "The company logo", "Logo",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
       "<rect width=\"16\" height=\"16\" fill=\"navy\"/></svg>\n"},
      {"Brochures/Archive", "Spring Catalogue.html", "A", true, 45107, 0, "Last spring's catalogue",
       "Spring", "<html><body><h1>Spring catalogue</h1></body></html>\n"},
      {"Price Lists", "Price List 2024.csv", "", true, 45657, 0, "Prices of 2024", "Prices",
       "Product,Price\nWidget,10.00\nGadget,25.50\n"},
      {"Price Lists", "Discounts.csv", "A", false, 0, 0, "Volume discounts", "Discounts",
       "Quantity,Discount\n10,5%\n100,12%\n"},
      {"Tools", "install-viewer.sh", "A", false, 0, 0, "Installs the document viewer", "Viewer",
       "#!/bin/sh\necho 'Installing the viewer...'\n"},
  };
  return files;
}

void createSampleLibrary(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const SampleLibraryFolder& f : sampleLibraryFolders()) {
    std::filesystem::create_directories(folder / f.fullPath, ec);
    if (ec)
      throw CrmDbError("The library folder " + (folder / f.fullPath).string() +
                       " could not be made: " + ec.message());
  }
  for (const SampleLibraryFile& f : sampleLibraryFiles()) {
    const std::filesystem::path file = folder / f.folder / f.name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << f.content;
    if (!out.flush())
      throw CrmDbError("The library file " + file.string() + " could not be written.");
  }
}

}  // namespace qdx::crmdb
