# The command lines of the completion test (check_completion.bash), one `expect` a line: the
# words as bash gives them to the completion, the last one being completed ('' when the cursor
# stands behind a blank), then offers and what the completion must offer (nothing: no candidate).
# Bash splits NAME=VALUE at the = of COMP_WORDBREAKS into NAME, = and VALUE; the rows with
# COMP_WORDBREAKS set show the completion without that split. It runs in a directory holding
# the sample installation inst/ and an empty directory empty/.

# Commands and the options before them, as the programs list them.
expect ptmcfg ''                                   offers drivers get install language set show
expect ptmcfg s                                    offers set show
expect ptmcfg -                                    offers -C --help --version --wait= -w
expect ptmcfg -w 5 s                               offers set show
expect ptmcfg --wait=5 -C inst i                   offers install
expect ptmcfg -C inst ''                           offers drivers get install language set show
expect ptmcfg -C ''                                offers empty inst
expect ptmcfg -C e                                 offers empty
expect ptmres ''                                   offers build-texts check extract list po pot texts
expect ptmres -                                    offers -C --help --version
expect ptmres -Cinst l                             offers list

# The options of a command.
expect ptmcfg show -                               offers --help --json
expect ptmcfg set -                                offers --help --json -n
expect ptmcfg -C inst install -                    offers --help --json -n
expect ptmcfg language -                           offers --force --help --json
expect ptmres list -                               offers --help --json
expect ptmres build-texts -                        offers --force --help --translit -f

# Setting names, and for set the words a setting takes after NAME=, in any case.
expect ptmcfg get page                             offers page_delay
expect ptmcfg get MENU                             offers menu_type
expect ptmcfg set beep                             offers beep_when_done=
expect ptmcfg set -n page_delay=12 me              offers menu_type=
expect ptmcfg set menu_type =                      offers 'PULL\ DOWN' 'DROP\ DOWN'
expect ptmcfg set menu_type = dr                   offers 'DROP\ DOWN'
expect ptmcfg set menu_type = '"dr'                offers 'DROP DOWN'
expect ptmcfg set menu_type = "'PULL"              offers 'PULL DOWN'
expect ptmcfg set image_memory = ex                offers EXTENDED EXPANDED 'EXTENDED\ OR\ VIRTUAL' \
                                                      'EXPANDED\ OR\ VIRTUAL'
expect ptmcfg set default_printer = dot            offers 'Dot\ Matrix'
expect ptmcfg set beep_when_done = ''              offers NO YES
expect ptmcfg set export_path = ''                 offers
expect ptmcfg set no_such_setting = ''             offers
COMP_WORDBREAKS=$' \t\n' \
  expect ptmcfg set menu_type=dr                   offers 'menu_type=DROP\ DOWN'
COMP_WORDBREAKS=$' \t\n' \
  expect ptmcfg set beep_when_done=y               offers beep_when_done=YES

# Kinds of driver, and for install the drivers on offer in the installation: the current
# directory's, or that of -C DIR (a next -C DIR taken from there).
expect ptmcfg drivers ''                           offers svga printer
expect ptmcfg install p                            offers printer
expect ptmcfg -C inst install printer c            offers 'Corvid\ LaserPage\ 4'
expect ptmcfg -C inst install -n printer '"corvid' offers 'Corvid LaserPage 4'
expect ptmcfg -C inst install svga k               offers 'Kestrel\ Prism\ 640'
expect ptmcfg -C empty -C ../inst install svga k   offers 'Kestrel\ Prism\ 640'
expect ptmcfg -C inst -C .. -C e                   offers empty
expect ptmcfg -C inst install svga -- n            offers None 'Nimbus\ Facet\ 1280'
expect ptmcfg install svga k                       offers
cd inst || exit 1
expect ptmcfg install svga k                       offers 'Kestrel\ Prism\ 640'
cd .. || exit 1
expect ptmcfg -C inst install svga 'Kestrel Prism 640' '' offers

# The languages installed with ptmcfg, and none (the build tree has none installed beside it;
# check_languages.bash completes them as installed).
expect ptmcfg l                                    offers language
expect ptmcfg -C inst language n                   offers none
expect ptmcfg language none ''                     offers

# Files for ptmres, below -C DIR when given; for extract the types and ids the library holds.
expect ptmres list inst/PTMD                       offers inst/PTMDRV.RES
expect ptmres -C inst check PTMP                   offers PTMPDR.RES
expect ptmres -C empty -C ../inst check PTMP       offers PTMPDR.RES
expect ptmres build-texts in                       offers inst
expect ptmres po inst/PTMD                         offers inst/PTMDRV.RES
expect ptmres -C inst extract PTM.RES ''           offers FONT GRAF PDRV PICT TEXT
expect ptmres -C inst extract PTM.RES TEXT ''      offers 1 2
expect ptmres -C inst extract PTM.RES GRAF 255 PTMD offers PTMDRV.RES
