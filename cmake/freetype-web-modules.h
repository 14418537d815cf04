/* The FreeType modules of the web build (scripts/build-deps names this file as FreeType's
 * FT_CONFIG_MODULES_H): the page draws only TrueType faces, with light hinting, which FreeType
 * leaves to the autofitter for TrueType fonts, and renders them in grey. Every other driver,
 * hinter and renderer would be code the page downloads and never runs; a static library brings
 * in only the modules named here. */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
