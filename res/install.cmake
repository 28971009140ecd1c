# Desktop integration: the desktop entry, the icon at every size of the hicolor
# theme, and the AppStream metainfo.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.zolterra.Zolterra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.zolterra.Zolterra.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/org.zolterra.Zolterra-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME org.zolterra.Zolterra.png)
endforeach()
